// Four simulated buzzers play a three-question quiz against the engine over real UDP on
// loopback; the stored history afterwards holds the right teams, points and results.
#include <QtTest>

#include "fake_audio_player.h"
#include "free_udp_port.h"
#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "platform/wifi_info.h"
#include "providers/game_provider.h"
#include "services/audio_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"
#include "simulated_buzzer.h"
#include "task_helpers.h"

class TestQuizEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void threeQuestionQuiz();
};

// Runs a whole game through the real services; only time, audio and Wi-Fi details are faked, and
// time moves only when the test advances the manual clock.
void TestQuizEndToEnd::threeQuestionQuiz() {
    QTemporaryDir dir;
    ManualClock clock;
    PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
    // A free port is picked so the listening socket does not clash with anything already bound.
    const quint16 port = freeUdpPort();
    BuzzerCommunicationService link(clock, prefs, {port, dir.path(), {}});
    AudioService audio([] { return std::make_unique<FakeAudioPlayer>(); });
    SettingsService settings(prefs);
    // The fixed Wi-Fi info reports the expected network name and a loopback address, after which
    // checkAndConnectNetwork must leave the link listening.
    FixedWifiInfo wifi(QStringLiteral("Pultara"), QStringLiteral("127.0.0.1"));
    NetworkService network(wifi, QStringLiteral("Pultara"));
    GameProvider game({audio, link, settings, network, prefs, clock});
    runTask(game.checkAndConnectNetwork());
    QVERIFY(link.isListening);

    std::vector<std::unique_ptr<SimulatedBuzzer>> sims;
    for (int i = 1; i <= 4; ++i) {
        sims.push_back(std::make_unique<SimulatedBuzzer>(i, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 1)), port,
                                                         QHostAddress::LocalHost, port));
        QVERIFY(sims.back()->open());
        sims.back()->sendKeepAlive();
    }
    // Keep-alives arrive through the event loop, so the count is polled until all four buzzers are
    // known.
    QTRY_COMPARE(link.buzzers.size(), 4);
    runTask(link.saveBuzzerName(sims[2]->mac(), QStringLiteral("Die Eulen")));
    // The name is both saved for the buzzer's MAC and set on the live buzzer object, and the
    // recorded game later shows it.
    link.buzzers[2]->name = QStringLiteral("Die Eulen");

    QList<Question> questions;
    for (int i = 1; i <= 3; ++i) {
        Question q;
        q.questionText = QStringLiteral("Frage %1").arg(i);
        q.answers = {{QStringLiteral("Ja"), true}, {QStringLiteral("Nein"), false}};
        questions << q;
    }
    game.loadQuestions(questions, QStringLiteral("Dreier"));
    // Each game call is a coroutine that may wait on the manual clock; advancing 3000 ms lets such
    // waits finish, and the task must then be complete.
    auto run = [&](QCoro::Task<> task) {
        clock.advance(3000);
        QVERIFY(task.isReady());
    };
    auto pressAndWait = [&](int i) {
        sims[i]->press();
        QTRY_VERIFY(game.answerState == BuzzerAnswerState::pressed);
    };

    run(game.startGame());
    // Q1: Die Eulen buzz first and are right; the others see [55].
    pressAndWait(2);
    QCOMPARE(game.activeBuzzer, link.buzzers[2]);
    // After the first press the other buzzers are locked out, shown as a deactivated LED.
    for (int i : {0, 1, 3})
        QTRY_COMPARE(sims[i]->led(), SimulatedBuzzer::Led::Deactivated);
    // A team that presses too late is second in the buzz order and changes nothing.
    sims[0]->press();
    // The late press is recorded in the buzz order but does not take over the active buzzer.
    QTRY_COMPARE(game.buzzOrder.size(), 2);
    QCOMPARE(game.buzzOrder[1].team, link.buzzers[0]);
    QCOMPARE(game.activeBuzzer, link.buzzers[2]);
    run(game.markCorrect(QStringLiteral("Ja")));
    // Command 52 reaches the buzzer that answered correctly.
    QTRY_VERIFY(sims[2]->receivedCommands().contains(52));
    run(game.nextQuestion());
    // Q2: team 1 is wrong (the question goes on), then team 4 is right.
    pressAndWait(0);
    // The wrong answer costs team 1 a point and leaves the question open, so team 4 can still
    // press.
    run(game.markWrong(QStringLiteral("Nein")));
    pressAndWait(3);
    run(game.markCorrect(QStringLiteral("Ja")));
    run(game.nextQuestion());
    // Q3: nobody knows it.
    run(game.nextQuestion());
    QVERIFY(game.catalogEnded);
    run(game.endGame());
    QCOMPARE(game.screen, AppScreen::results);

    // A fresh store on the same file proves the history was written to disk, not only held in
    // memory.
    PreferencesStore reread(prefs.filePath());
    const QString stored = *runTask(reread.getInstance())->getString(QStringLiteral("game_history"));
    std::optional<QString> error;
    const QList<GameResult> history = GameHistory::fromJsonText(stored.toUtf8(), &error);
    QVERIFY(!error);
    QCOMPARE(history.size(), 1);
    const GameResult& g = history.first();
    QCOMPARE(g.catalogName, QStringLiteral("Dreier"));
    QCOMPARE(g.teams.size(), 4);
    // Expected points: team 1 lost one for its wrong answer, Die Eulen and team 4 each won one,
    // team 2 never pressed.
    QCOMPARE(g.teams[0].points, -1);
    QCOMPARE(g.teams[2].name, QStringLiteral("Die Eulen"));
    QCOMPARE(g.teams[2].points, 1);
    QCOMPARE(g.teams[3].points, 1);
    QCOMPARE(g.teams[1].points, 0);
    // Four results for three questions: Q2 yields one wrong and one correct entry, and the late
    // press in Q1 adds none.
    QCOMPARE(g.questionResults.size(), 4);
    QCOMPARE(g.questionResults[0].teamName, std::optional(QStringLiteral("Die Eulen")));
    QVERIFY(g.questionResults[0].correct);
    QVERIFY(!g.questionResults[1].correct);
    QCOMPARE(g.questionResults[1].answerChosen, std::optional(QStringLiteral("Nein")));
    QVERIFY(g.questionResults[2].correct);
    QVERIFY(g.questionResults[3].unanswered);
    QCOMPARE(g.questionResults[3].questionText, QStringLiteral("Frage 3"));
}

QTEST_GUILESS_MAIN(TestQuizEndToEnd)
#include "test_quiz_end_to_end.moc"
