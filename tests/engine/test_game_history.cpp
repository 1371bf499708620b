/*
 * Checks how the game provider stores and reloads its game history in the preferences store under
 * the game_history key. Each test seeds or produces history, then reads it back through
 * GameProvider::history, the preferences store or the files left on disk. Loading runs through
 * historyLoad after makeGame. The stored JSON is written or removed by saveDalliKlickResult and
 * the clear calls.
 */
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "engine_fixture.h"

class TestGameHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void storedHistoryIsReadBackExactly();
    void unreadableHistoryKeepsTheGoodGamesAndTheOriginal();
    void pictureRevealResults();
    void clearingTheHistory();
};

void TestGameHistory::storedHistoryIsReadBackExactly() {
    // The stored entry leaves out unanswered and gives teamColor and answerChosen as null, so the
    // test shows how absent and null fields load.
    const QString stored = QStringLiteral(
        R"([{"playedAt":"2025-03-14T20:15:07.123","catalogName":"Erdkunde","teams":[{"name":"Team 1","color":4294924066,"points":-2}],)"
        R"("questionResults":[{"questionText":"Q","teamName":"Team 1","teamColor":null,"answerChosen":null,"correct":false}]}])");
    Engine e;
    // The raw JSON goes into the store before makeGame, so historyLoad finds it on its first read.
    runTask(runTask(e.prefs.getInstance())->setString(QStringLiteral("game_history"), stored));
    e.makeGame();
    QSignalSpy changed(e.game.get(), &GameProvider::changed);
    runTask(std::move(e.game->historyLoad()));
    QCOMPARE(e.game->history.size(), 1);
    const GameResult& g = e.game->history.first();
    // The decimal color in the JSON, 4294924066, equals 0xFFFF5722, so it must survive loading as
    // an unsigned 32-bit value.
    QCOMPARE(g.teams.first().color, 0xFFFF5722u);
    QCOMPARE(g.teams.first().points, -2);
    QVERIFY(!g.questionResults.first().teamColor);
    // unanswered is absent from the stored JSON and reads as false.
    QVERIFY(!g.questionResults.first().unanswered);
    QCOMPARE(g.playedAt.toIso(), QStringLiteral("2025-03-14T20:15:07.123"));

    // The persisted text afterwards still holds the loaded game, now written with every field: the
    // decimal color is unchanged and unanswered false follows correct.
    runTask(e.game->clearHistoryAndPersist());
    const QString written = *runTask(e.prefs.getInstance())->getString(QStringLiteral("game_history"));
    QVERIFY(written.contains(QStringLiteral(R"("color":4294924066)")));
    QVERIFY(written.contains(QStringLiteral(R"("teamColor":null,"answerChosen":null,"correct":false,"unanswered":false)")));
}

void TestGameHistory::unreadableHistoryKeepsTheGoodGamesAndTheOriginal() {
    // The first game is well formed; the second gives teams as a string, which cannot be read as a
    // list of teams.
    const QString stored = QStringLiteral(
        R"([{"playedAt":"2025-03-14T20:15:07.123","teams":[],"questionResults":[]},{"playedAt":"2025-03-15T20:15:07.123","teams":"kaputt"}])");
    Engine e;
    runTask(runTask(e.prefs.getInstance())->setString(QStringLiteral("game_history"), stored));
    // The expected warnings are registered before loading, since QTest only ignores messages
    // announced ahead of time.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[GameProvider\\] Load history error: ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[GameProvider\\] Unreadable history kept as ")));
    e.makeGame();
    runTask(std::move(e.game->historyLoad()));
    QCOMPARE(e.game->history.size(), 1);
    // The untouched original text is copied into the unreadable folder below the fixture
    // directory, as exactly one file here.
    const QStringList kept = QDir(e.dir.filePath(QStringLiteral("unreadable"))).entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile f(e.dir.filePath(QStringLiteral("unreadable/") + kept.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), stored);
}

void TestGameHistory::pictureRevealResults() {
    Engine e(3);
    e.buzzer(2)->name = QStringLiteral("Füchse");
    QSignalSpy changed(e.game.get(), &GameProvider::changed);
    // With no scores the call records nothing and emits no changed signal.
    e.game->saveDalliKlickResult(QStringLiteral("Tiere"), {}, {});
    QVERIFY(e.game->history.isEmpty()); // no scores: no entry
    QCOMPARE(changed.count(), 0);

    // Fields in order: question text, team name, team color, chosen answer, correct, unanswered.
    const QList<QuestionResult> results{{QStringLiteral("Katze"), QStringLiteral("Füchse"), kTeamPalette[1], std::nullopt, true, false}};
    e.game->saveDalliKlickResult(QStringLiteral("Tiere"), {{QStringLiteral("Füchse"), 2}, {QStringLiteral("Team 1"), -1}}, results);
    QCOMPARE(changed.count(), 1);
    const GameResult& g = e.game->history.first();
    // The catalog name is stored with a picture prefix in front of it.
    QCOMPARE(g.catalogName, QStringLiteral("🖼 Tiere"));
    // Teams appear in buzzer order with palette colors by position, whatever order the score map
    // has; Team 3, absent from the scores, gets 0.
    QCOMPARE(g.teams, (QList<TeamResult>{{QStringLiteral("Team 1"), kTeamPalette[0], -1},
                                         {QStringLiteral("Füchse"), kTeamPalette[1], 2},
                                         {QStringLiteral("Team 3"), kTeamPalette[2], 0}}));
    QCOMPARE(g.questionResults, results);
    // The new entry is persisted at once, not only kept in memory.
    QVERIFY(runTask(e.prefs.getInstance())->getString(QStringLiteral("game_history"))->contains(QStringLiteral("🖼 Tiere")));
}

void TestGameHistory::clearingTheHistory() {
    Engine e(1);
    e.game->saveDalliKlickResult(QStringLiteral("Tiere"), {{QStringLiteral("Team 1"), 1}}, {});
    QVERIFY(runTask(e.prefs.getInstance())->contains(QStringLiteral("game_history")));
    // clearHistory empties the list and removes the key from the store instead of writing an empty
    // list.
    runTask(e.game->clearHistory());
    QVERIFY(e.game->history.isEmpty());
    QVERIFY(!runTask(e.prefs.getInstance())->contains(QStringLiteral("game_history")));

    // After a restart the history is empty.
    PreferencesStore again(e.prefs.filePath());
    // A second store on the same file rereads it from disk, so the removal must have been written.
    QVERIFY(!runTask(again.getInstance())->contains(QStringLiteral("game_history")));
}

QTEST_GUILESS_MAIN(TestGameHistory)
#include "test_game_history.moc"
