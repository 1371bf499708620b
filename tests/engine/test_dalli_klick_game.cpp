// The picture-reveal game on the manual clock: tile by tile, press by press.
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include "engine_fixture.h"
#include "free_udp_port.h"
#include "providers/dalli_klick_game.h"
#include "simulated_buzzer.h"

namespace {

// Builds a catalog named "Tiere" with image ids 1..images and titles "Bild 1", "Bild 2" and so on;
// the stored results later show these titles as question texts.
DalliKlickCatalogPtr catalogOf(int images) {
    auto catalog = std::make_shared<DalliKlickCatalog>(QStringLiteral("1"), QStringLiteral("Tiere"), QDateTime());
    for (int i = 1; i <= images; ++i)
        catalog->images.append(DalliKlickImage(QString::number(i), QStringLiteral("/bilder/%1.png").arg(i),
                                               QStringLiteral("Bild %1").arg(i)));
    return catalog;
}

// Counts the true entries of `_tiles`, which the tests read as tiles still covering the picture:
// 48 right after the start.
int covered(const DalliKlickGame& g) { return int(std::count(g._tiles.cbegin(), g._tiles.cend(), true)); }

// Three registered buzzers and a started picture game. The settle runs the events posted by
// opening and starting before any test moves the clock.
struct Reveal {
    Engine e{3};
    std::unique_ptr<DalliKlickGame> game;
    explicit Reveal(int images = 3) {
        game = std::make_unique<DalliKlickGame>(
            DalliKlickGame::Services{*e.game, e.link, e.audio, e.settings, e.clock}, catalogOf(images));
        game->open();
        game->start();
        e.settle();
    }
};

} // namespace

class TestDalliKlickGame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void tilesFallOneAPeriod_inARandomPermutation();
    void tempoAndPause();
    void press_stopsTheTiles_andTheCountdownJudgesWrong();
    void rightAnswer_countsOnce_andUncoversAll();
    void wrongAfterTheSolution_data();
    void wrongAfterTheSolution();
    void theLastPicture_endsAndStoresTheGame();
    void closingMidAnswer_leavesNothingBehind();
    void threePicturesOverRealUdp();
};

void TestDalliKlickGame::tilesFallOneAPeriod_inARandomPermutation() {
    Reveal r;
    QSet<QString> orders;
    for (int round = 0; round < 2; ++round) {
        QList<int> order;
        // 999 ms leave all 48 tiles in place; the extra 1 ms of the first tick completes the
        // one-second period.
        r.e.clock.advance(999);
        QCOMPARE(covered(*r.game), 48); // the first tile falls one full period after the start
        for (int tick = 1; tick <= 48; ++tick) {
            const auto before = r.game->_tiles;
            // Each later tick is a full 1000 ms period at the default tempo, so exactly one tile
            // falls per tick.
            r.e.clock.advance(tick == 1 ? 1 : 1000);
            QCOMPARE(covered(*r.game), 48 - tick);
            // Records the index that changed from covered to uncovered during this tick.
            for (int i = 0; i < 48; ++i) {
                if (before[size_t(i)] && !r.game->_tiles[size_t(i)])
                    order << i;
            }
        }
        QList<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        QList<int> all(48);
        std::iota(all.begin(), all.end(), 0);
        // The sorted fall order equals 0..47 only if every tile fell exactly once.
        QCOMPARE(sorted, all);
        QStringList text;
        for (int i : order)
            text << QString::number(i);
        orders << text.join(u',');
        QVERIFY(r.game->revealTimer()); // the 49th tick stops the timer
        r.e.clock.advance(1000);
        QVERIFY(!r.game->revealTimer());
        // Uncovering every tile by time alone does not resolve the picture.
        QVERIFY(!r.game->_resolved);
        // Moves to the next picture with fresh tiles. Two equal orders would need the same
        // permutation of 48 tiles twice, a 1 in 48! chance.
        r.game->_nextImage();
    }
    QCOMPARE(orders.size(), 2); // random anew for every picture
}

void TestDalliKlickGame::tempoAndPause() {
    Reveal r;
    // Tempo scales the period: 0.2 gives 200 ms per tile and 0.4 gives 400 ms, as the checks below
    // show.
    r.game->setTempo(0.2);
    r.e.clock.advance(200);
    QCOMPARE(covered(*r.game), 47);
    r.game->togglePause();
    // While paused, no tile falls however long the clock runs.
    r.e.clock.advance(2000);
    QCOMPARE(covered(*r.game), 47);
    r.game->setTempo(0.4); // the pause stays
    QVERIFY(r.game->_paused);
    r.e.clock.advance(1000);
    QCOMPARE(covered(*r.game), 47);
    r.game->togglePause(); // resumes with the new tempo, a full period later
    r.e.clock.advance(399);
    QCOMPARE(covered(*r.game), 47);
    r.e.clock.advance(1);
    QCOMPARE(covered(*r.game), 46);
    // A tempo above the allowed range is clamped to 3.0.
    r.game->setTempo(9.0);
    QCOMPARE(r.game->_tempo, 3.0);
}

void TestDalliKlickGame::press_stopsTheTiles_andTheCountdownJudgesWrong() {
    Reveal r;
    // With a 5 s countdown and 3 s elapsed, three tiles have fallen, leaving 45.
    r.e.settings.answerTimerEnabled = true;
    r.e.settings.answerTimerSeconds = 5;
    QSignalSpy buzzed(r.game.get(), &DalliKlickGame::buzzedIn);
    r.e.clock.advance(3000);
    r.game->togglePause(); // a press while paused is taken
    // Only datagrams sent from the press on are examined below.
    const qsizetype mark = r.e.sent.size();
    r.e.press(2);
    QCOMPARE(buzzed.size(), 1);
    QVERIFY(r.game->_buzzed && r.game->_paused);
    QCOMPARE(r.game->_pressedName, r.e.buzzer(2)->name);
    QCOMPARE(r.game->_answerSecondsLeft, 5);
    QVERIFY(!r.game->revealTimer());
    QVERIFY(!r.e.link.gameStarted);
    r.e.press(3); // a second press is ignored
    QCOMPARE(buzzed.size(), 1);
    QCOMPARE(r.game->_pressedName, r.e.buzzer(2)->name);
    r.e.settle(150);
    QVERIFY(r.e.commandsTo(2, mark).contains(int(BuzzerCommand::color)));
    QVERIFY(!r.e.commandsTo(1, mark).isEmpty()); // deactivated
    r.e.clock.advance(3850);                     // 4 s after the press
    QCOMPARE(covered(*r.game), 45);              // nothing fell while the team answered
    // The countdown went from 5 to 1 over those 4 s, one step per second.
    QCOMPARE(r.game->_answerSecondsLeft, 1);
    r.e.clock.advance(1000);                     // time is up: wrong
    QVERIFY(!r.game->_buzzed);
    QVERIFY(!r.game->_paused);                   // the pause from before the press is not kept
    // The timeout counts as a wrong answer: one result marked not correct, and -1 for team 2.
    QCOMPARE(r.game->_scores.value(r.e.buzzer(2)->name), -1);
    QCOMPARE(r.game->_results.size(), 1);
    QVERIFY(!r.game->_results[0].correct);
    r.e.clock.advance(1000);
    QCOMPARE(covered(*r.game), 44);              // the uncovering goes on
}

void TestDalliKlickGame::rightAnswer_countsOnce_andUncoversAll() {
    Reveal r;
    // Two tiles fall before buzzer 1 presses.
    r.e.clock.advance(2000);
    r.e.press(1);
    const QString team = r.e.buzzer(1)->name;
    r.game->_markCorrect();
    r.game->_markCorrect(); // a double click
    QCOMPARE(r.game->_scores.value(team), 1);
    QCOMPARE(r.game->_results.size(), 1);
    // A right answer uncovers the whole picture at once.
    QCOMPARE(covered(*r.game), 0);
    QVERIFY(r.game->_resolved && r.game->_hintShown && r.game->_buzzed);
    QCOMPARE(r.game->_feedback, QStringLiteral("✅ +1 Punkt"));
    r.e.press(3); // a press while the verdict shows does not take the picture
    QCOMPARE(r.game->_pressedName, team);
    // Five more seconds bring neither a second point nor a change of team.
    r.e.clock.advance(5000);
    QCOMPARE(r.game->_scores.value(team), 1);
}

void TestDalliKlickGame::wrongAfterTheSolution_data() {
    QTest::addColumn<bool>("negative");
    QTest::addColumn<QString>("feedback");
    QTest::addColumn<int>("points");
    // A wrong verdict subtracts a point only when negative points are allowed. Otherwise the team
    // has no score entry, which `value` reads as 0.
    QTest::newRow("minus points") << true << "❌ -1 Punkt" << -1;
    QTest::newRow("no minus points") << false << "❌ Falsch" << 0;
}

void TestDalliKlickGame::wrongAfterTheSolution() {
    QFETCH(bool, negative);
    QFETCH(QString, feedback);
    QFETCH(int, points);
    Reveal r;
    r.e.settings.allowNegativePoints = negative;
    // Buzzer 1 presses before any tile has fallen.
    r.e.press(1);
    r.game->showSolution();
    QVERIFY(r.game->_buzzed); // the answering team can still be judged
    r.game->_markWrong();
    r.game->_markWrong(); // the second click finds no answering team
    QCOMPARE(r.game->_feedback, feedback);
    QCOMPARE(r.game->_scores.value(r.e.buzzer(1)->name, 0), points);
    // Only the first wrong click records a result.
    QCOMPARE(r.game->_results.size(), 1);
    QVERIFY(r.game->_resolved);
    QVERIFY(!r.game->revealTimer()); // the uncovering does not resume
}

void TestDalliKlickGame::theLastPicture_endsAndStoresTheGame() {
    // Two pictures, so the second `_nextImage` steps past the end.
    Reveal r(2);
    QSignalSpy ended(r.game.get(), &DalliKlickGame::ended);
    const QString one = r.e.buzzer(1)->name;
    const QString three = r.e.buzzer(3)->name;
    r.e.press(3);
    r.game->_markCorrect();
    r.game->_nextImage();
    // The next picture starts fully covered again.
    QCOMPARE(covered(*r.game), 48);
    r.e.press(1);
    r.game->_markWrong();
    r.game->_nextImage(); // the last picture: the game ends without asking
    QCOMPARE(ended.size(), 1);
    QCOMPARE(r.e.game->history.size(), 1);
    const GameResult& g = r.e.game->history.last();
    QCOMPARE(g.catalogName, QStringLiteral("🖼 Tiere"));
    // The stored game lists all three registered teams, including team 2 with no points. Team 1
    // lost a point for its wrong answer, and team 3 gained one.
    QCOMPARE(g.teams.size(), 3);
    QCOMPARE(g.teams[0].name, one);
    QCOMPARE(g.teams[0].points, -1);
    QCOMPARE(g.teams[2].points, 1);
    QCOMPARE(g.questionResults.size(), 2);
    QCOMPARE(g.questionResults[0].questionText, QStringLiteral("Bild 1"));
    QCOMPARE(g.questionResults[0].teamName, std::optional(three));
    QVERIFY(g.questionResults[0].correct && !g.questionResults[0].unanswered);
    QVERIFY(!g.questionResults[1].correct);
    // A wrong verdict records no chosen answer and no team color.
    QVERIFY(!g.questionResults[1].answerChosen && !g.questionResults[1].teamColor);
    // The ended signal carries the scores as a QHash from team name to points.
    const QHash<QString, int> scores = ended.first().at(0).value<QHash<QString, int>>();
    QCOMPARE(scores.value(three), 1);
    r.e.press(2); // the ranking is on screen: no buzz-in behind it
    QVERIFY(!r.game->_buzzed);

    // Again from the first picture with no points; a game without any points stores nothing.
    r.game->playAgain();
    QCOMPARE(r.game->_currentIndex, 0);
    QVERIFY(r.game->_scores.isEmpty());
    r.game->_nextImage();
    // Both pictures pass without a verdict. The game ends a second time, but with no points the
    // history keeps only the first game.
    r.game->_nextImage();
    QCOMPARE(ended.size(), 2);
    QCOMPARE(r.e.game->history.size(), 1);
}

void TestDalliKlickGame::closingMidAnswer_leavesNothingBehind() {
    Reveal r;
    r.e.settings.answerTimerEnabled = true;
    r.e.clock.advance(1500);
    r.e.press(2); // its blink is due 100 ms later, the countdown runs
    // Destroys the game while the countdown and the pending blink are still scheduled; the checks
    // below show that neither outlives it.
    r.game.reset();
    r.e.settle();
    const qsizetype mark = r.e.sent.size();
    QVERIFY(!r.e.link.gameStarted);
    // Ten seconds cover the 100 ms blink and any countdown, so a leftover timer would have sent
    // something by then.
    r.e.clock.advance(10'000);
    for (qsizetype i = mark; i < r.e.sent.size(); ++i)
        QVERIFY2(quint8(r.e.sent[i].bytes.at(0)) != quint8(BuzzerCommand::first),
                 "a blink reached a buzzer after the game was closed");
    r.e.press(1); // nobody listens any more; the quiz engine ignores it too
    QCOMPARE(r.e.game->answerState, BuzzerAnswerState::none);
}

void TestDalliKlickGame::threePicturesOverRealUdp() {
    QTemporaryDir dir;
    ManualClock clock;
    PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
    // This test runs real UDP over loopback. It therefore builds its own services instead of the
    // fixture and uses a port found free at run time.
    const quint16 port = freeUdpPort();
    BuzzerCommunicationService link(clock, prefs, {port, dir.path(), {}});
    AudioService audio([] { return std::make_unique<FakeAudioPlayer>(); });
    SettingsService settings(prefs);
    FixedWifiInfo wifi(QStringLiteral("Pultara"), QStringLiteral("127.0.0.1"));
    NetworkService network(wifi, QStringLiteral("Pultara"));
    GameProvider engine({audio, link, settings, network, prefs, clock});
    runTask(engine.checkAndConnectNetwork());
    std::vector<std::unique_ptr<SimulatedBuzzer>> sims;
    for (int i = 1; i <= 3; ++i) {
        // Simulator i sends from 127.0.0.(i+1) to the link's port on localhost.
        sims.push_back(std::make_unique<SimulatedBuzzer>(i, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 1)), port,
                                                         QHostAddress::LocalHost, port));
        QVERIFY(sims.back()->open());
        sims.back()->sendKeepAlive();
    }
    // QTRY_ macros spin the event loop in real time until the condition holds or the timeout ends.
    // They wait for network delivery, while the game's own timers move only with `clock`.
    QTRY_COMPARE(link.buzzers.size(), 3);
    DalliKlickGame game({engine, link, audio, settings, clock}, catalogOf(3));
    game.open();
    game.start();
    // Presses simulator i (counted from 0) and waits until its datagram has arrived and the game
    // has taken the press.
    auto pressAndWait = [&](int i) {
        sims[size_t(i)]->press();
        QTRY_VERIFY(game._buzzed);
    };
    // Picture 1: team 2 after five tiles, right.
    clock.advance(5000);
    pressAndWait(1);
    // The test relies on link.buzzers listing the simulators in the order of their keep-alives, so
    // sims[1] is team 2.
    QCOMPARE(game._pressedName, link.buzzers[1]->name);
    for (int i : {0, 2})
        QTRY_COMPARE(sims[size_t(i)]->led(), SimulatedBuzzer::Led::Deactivated);
    game._markCorrect();
    QTRY_VERIFY(sims[1]->receivedCommands().contains(int(BuzzerCommand::win)));
    game._nextImage();
    // Picture 2: team 1 wrong, then team 3 right.
    clock.advance(3000);
    pressAndWait(0);
    game._markWrong();
    clock.advance(3000); // the re-arming of every buzzer runs on the clock
    QTRY_VERIFY(sims[2]->led() != SimulatedBuzzer::Led::Deactivated);
    pressAndWait(2);
    game._markCorrect();
    game._nextImage();
    // Picture 3: nobody; "Ergebnis".
    game.showSolution();
    QSignalSpy ended(&game, &DalliKlickGame::ended);
    game._nextImage();
    QCOMPARE(ended.size(), 1);
    const GameResult& g = engine.history.last();
    // Team 1 lost a point for its wrong answer, and teams 2 and 3 won one each; the third picture
    // adds a result with no team.
    QCOMPARE(g.teams[0].points, -1);
    QCOMPARE(g.teams[1].points, 1);
    QCOMPARE(g.teams[2].points, 1);
    QCOMPARE(g.questionResults.size(), 3);
}

QTEST_GUILESS_MAIN(TestDalliKlickGame)
#include "test_dalli_klick_game.moc"
