/*
 * Drives the game engine through the Engine fixture, which builds a GameProvider on simulated
 * link, audio, clock, settings and preferences, logs every command sent to each buzzer and lets a
 * test inject presses and move time forward. Each test sets up a game, presses buzzers, gives
 * verdicts or changes question, then checks engine state, the commands sent after a mark into the
 * sent log, the recorded music and sound calls and the count of changed signals. Many engine calls
 * return coroutine tasks that are finished later on purpose, so the tests can check what a pending
 * pause or re-arming does once the game has already moved on.
 */
#include <QSignalSpy>
#include <QtTest>

#include "engine_fixture.h"

// QtTest runs every private slot as a test function in declaration order, and each test builds its
// own Engine, so no state carries from one test to the next.
class TestGameEngine : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests; the filter rule turns off info-level output in every logging
    // category so that engine logging does not flood the test log.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }

    void networkCheckStartsTheLink();
    void buzzOrder_winnerThenTheOthersWithinASecond();
    void sortedBuzzersAndNewBuzzerColour();
    void startGameArmsTheBuzzersAndStartsTheRound();
    void firstPressWinsAndTheOthersAreDeactivated();
    void lockedOrIdlePressesNeverWin();
    void pressDuringTheFirst150msOfReArming();
    void pressDuringTheResultPauseIsIgnored();
    void cancelDuringTheResultPauseKeepsThePointOnly();
    void judgingTwiceCountsOnce();
    void solutionShownBelongsToItsQuestion();
    void pressDuringReArmingAfterAWrongAnswerKeepsTheMusicOff();
    void cancelThenANewPressDuringTheResultPause();
    void questionChangesDuringTheResultPause_data();
    void questionChangesDuringTheResultPause();
    void leavingDuringReArmingLeavesNoMusic();
    void nextOrPreviousStopsTheCountdown();
    void judging_data();
    void judging();
    void answerTimerExpiresOnTheFifthTick();
    void musicQuestionPausesAndResumes();
    void skippedQuestionsAndTheEndOfTheCatalog();
    void previousQuestionAndRestart();
    void questionAccess();
    void endGameStoresTheResult();
    void returnToHomeKeepsTheCatalog();
};

// The first engine uses the fixture's own network info and ends connected with the link listening.
// The second builds a provider by hand that differs only in reporting a different network from the
// one the service expects. That check must fail with a message naming both networks and must leave
// the link closed.
void TestGameEngine::networkCheckStartsTheLink() {
    Engine e(0, false);
    QSignalSpy changed(e.game.get(), &GameProvider::changed);
    // runTask completes the whole check before the assertions, so the flags below hold the final
    // state and not a state in the middle of the check.
    runTask(e.game->checkAndConnectNetwork());
    QVERIFY(e.game->isNetworkConnected);
    QCOMPARE(e.game->networkIp, std::optional(QStringLiteral("192.168.4.2")));
    QVERIFY(!e.game->networkError);
    QVERIFY(!e.game->isCheckingNetwork);
    QVERIFY(e.link.isListening);
    // Only a lower bound is checked: at least the start and the end of the check announce a
    // change.
    QVERIFY(changed.count() >= 2);

    Engine other(0, false);
    FixedWifiInfo home(QStringLiteral("Heimnetz"), QStringLiteral("10.1.1.2"));
    NetworkService network(home, QStringLiteral("Pultara"));
    // Every service except the network one comes from the second engine, so the failure below can
    // only come from the network check.
    GameProvider game({other.audio, other.link, other.settings, network, other.prefs, other.clock});
    runTask(game.checkAndConnectNetwork());
    QVERIFY(!game.isNetworkConnected);
    QCOMPARE(game.networkError, std::optional(QStringLiteral("Verbunden mit \"Heimnetz\". Bitte mit \"Pultara\" verbinden.")));
    QVERIFY(!other.link.isListening);
}

// Worked order: Team 2 and Team 4 both have 3 points, Team 3 has 0 and Team 1 has -1. The expected
// list puts points in descending order, and the tie between 2 and 4 keeps the lower team first.
void TestGameEngine::sortedBuzzersAndNewBuzzerColour() {
    Engine e(4);
    e.buzzer(2)->points = 3;
    e.buzzer(4)->points = 3;
    e.buzzer(1)->points = -1;
    QStringList names;
    for (const auto& b : e.game->buzzers())
        names << b->name;
    QCOMPARE(names, (QStringList{"Team 2", "Team 4", "Team 3", "Team 1"}));

    // A new buzzer: the link answers with its colour, and the engine sends it once more.
    QSignalSpy changed(e.game.get(), &GameProvider::changed);
    // The mark lets commandsTo ignore everything sent before it, such as the setup traffic of the
    // four known buzzers.
    const qsizetype mark = e.sent.size();
    // A message from a fifth, unknown address; settling 20 ms gives the replies time to go out.
    // The buzzer must end up with exactly three commands 56 and nothing else.
    e.receive(char(100) + Engine::mac(5) + char(50), 5);
    e.settle(20);
    QCOMPARE(e.commandsTo(5, mark), (QList<int>{56, 56, 56}));
    QVERIFY(changed.count() >= 2); // the link's change, announced again, and the engine's own
}

// The part of startGame that runs before its first suspension has to switch the screen, mark the
// game running, arm the link, reset points and unlock teams. The changed signal from the engine
// itself only follows once the task is finished.
void TestGameEngine::startGameArmsTheBuzzersAndStartsTheRound() {
    Engine e(2);
    e.game->loadQuestions(sampleQuestions(3), QStringLiteral("Erdkunde"));
    e.buzzer(1)->points = 5;
    e.buzzer(2)->locked = true;
    const qsizetype mark = e.sent.size();
    QSignalSpy changed(e.game.get(), &GameProvider::changed);
    auto task = e.game->startGame();
    QCOMPARE(e.game->screen, AppScreen::game);
    QVERIFY(e.game->isGameRunning);
    QVERIFY(e.link.gameStarted);
    QCOMPARE(e.buzzer(1)->points, 0);
    QVERIFY(!e.buzzer(2)->locked);
    QCOMPARE(changed.count(), 1); // from resetting the points; the engine's own comes at the end
    e.finish(task);
    QCOMPARE(changed.count(), 2);
    // Buzzer 1 gets four 51 and then two 56, and the background music is restarted from the stop
    // onward in a fixed order.
    QCOMPARE(e.commandsTo(1, mark), (QList<int>{51, 51, 51, 51, 56, 56}));
    QCOMPARE(e.music->calls, (QStringList{"stop", "looping:on", "source:asset:audio/jeopardy.mp3", "play"}));
    // The first sample question has four answers, and all of them are shuffled into place by the
    // start.
    QCOMPARE(e.game->shuffledAnswers.size(), 4);
}

void TestGameEngine::firstPressWinsAndTheOthersAreDeactivated() {
    Engine e(3);
    e.startGame(sampleQuestions(2));
    e.clearAudio();
    const qsizetype mark = e.sent.size();
    // t0 is the time origin for the expected deactivation burst below.
    const qint64 t0 = e.t();
    // Two presses in the same burst: both reach the engine, the first one handled wins.
    e.receive(char(101) + Engine::mac(2), 2);
    // Both receives are queued before either is handled, so the winner is decided by the order of
    // handling and not by timing.
    e.receive(char(101) + Engine::mac(3), 3);
    QCOMPARE(e.game->answerState, BuzzerAnswerState::none); // delivered after the receive handler
    // Delivering the posted events is what lets the press handlers run. Before this the state is
    // still none, which shows that the press is handled after the receive handler returns.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(e.game->answerState, BuzzerAnswerState::pressed);
    QCOMPARE(e.game->activeBuzzer, e.buzzer(2));
    QVERIFY(!e.link.gameStarted);
    // At 1500 ms the whole burst is out. Each loser gets command 55 at 0, 20, 80, 250, 600 and
    // 1200 ms after t0, which is six sends, and the winner gets nothing in that window.
    e.clock.advance(1500);
    QCOMPARE(e.to(2, mark), QStringList());
    QStringList burst;
    for (int d : {0, 20, 80, 250, 600, 1200})
        burst << QStringLiteral("%1:55").arg(t0 + d);
    QCOMPARE(e.to(1, mark), burst);
    QCOMPARE(e.to(3, mark), burst);
    QCOMPARE(e.music->calls, QStringList{"stop"}); // background music stops for the answer
    QCOMPARE(e.sfx->calls, (QStringList{"stop", "source:asset:audio/buzzer.mp3", "play"}));

    // A deactivated buzzer's later press is refused by the link with [55].
    e.press(1);
    // The press goes through the fixture's link, which answers a deactivated buzzer, so the last
    // command to buzzer 1 is 55 and the active buzzer does not change.
    QCOMPARE(e.commandsTo(1).last(), 55);
    QCOMPARE(e.game->activeBuzzer, e.buzzer(2));
}

void TestGameEngine::lockedOrIdlePressesNeverWin() {
    Engine e(2);
    // No game is running yet, so the press must leave the answer state at none.
    e.press(1); // no game running
    QCOMPARE(e.game->answerState, BuzzerAnswerState::none);

    e.startGame(sampleQuestions(2));
    e.buzzer(1)->locked = true;
    // Buzzer 1 presses first but is locked, so buzzer 2's later press wins.
    e.press(1); // locked: never wins, even when first
    e.press(2);
    QCOMPARE(e.game->activeBuzzer, e.buzzer(2));

    // Test buzzers have no address and can never press.
    Engine t;
    // Four test buzzers reach the link, but the sent log stays empty because they have no address
    // to send to.
    t.game->addTestBuzzers();
    t.settle();
    QCOMPARE(t.link.buzzers.size(), 4);
    QVERIFY(t.sent.isEmpty());
}

// markWrong re-arms the other teams in passes. A press 100 ms in, before the first pass, must win,
// and the pass must then deactivate the losers instead of re-arming them.
void TestGameEngine::pressDuringTheFirst150msOfReArming() {
    Engine e(3);
    e.startGame(sampleQuestions(3));
    e.press(1);
    auto wrong = e.game->markWrong(); // re-arms: answer state none at once
    QCOMPARE(e.game->answerState, BuzzerAnswerState::none);
    const qsizetype mark = e.sent.size();
    e.clock.advance(100);
    e.press(3); // early press, before the first reset pass
    QCOMPARE(e.game->activeBuzzer, e.buzzer(3));
    e.finish(wrong);
    // Pass A sends `last` to the buzzers that the press deactivated; the winner gets reset.
    QVERIFY(e.commandsTo(1, mark).contains(55));
    // Buzzer 1 got 55 and no 51, so the re-arming pass did not undo the deactivation caused by the
    // new winner.
    QVERIFY(!e.commandsTo(1, mark).contains(51));
    QVERIFY(e.commandsTo(3, mark).contains(51));
    QVERIFY(e.link.deactivatedIps.contains(Engine::ip(1)));
    QVERIFY(e.link.deactivatedIps.contains(Engine::ip(2)));
    QCOMPARE(e.game->answerState, BuzzerAnswerState::pressed);
}

// Clearing deactivatedIps makes the link pass the press on, so the refusal at 1000 ms into the
// correct-answer pause must come from the engine itself.
void TestGameEngine::pressDuringTheResultPauseIsIgnored() {
    Engine e(2);
    e.startGame(sampleQuestions(2));
    e.press(1);
    auto right = e.game->markCorrect(QStringLiteral("Richtig 1"));
    e.clock.advance(1000);
    e.link.deactivatedIps.clear(); // even if the link let it through
    e.press(2);
    QCOMPARE(e.game->activeBuzzer, e.buzzer(1));
    QCOMPARE(e.game->answerState, BuzzerAnswerState::correct);
    e.finish(right);
}

// The cancel comes 500 ms into the pause of a correct verdict and finishes before that verdict's
// task. The point given by the verdict stays, no result is recorded, and buzzer 2 is re-armed with
// 51 but gets no 55.
void TestGameEngine::cancelDuringTheResultPauseKeepsThePointOnly() {
    Engine e(2);
    e.startGame(sampleQuestions(2));
    e.press(1);
    auto right = e.game->markCorrect();
    e.clock.advance(500);
    auto cancel = e.game->cancelAnswer();
    const qsizetype mark = e.sent.size();
    e.finish(cancel);
    e.finish(right);
    QCOMPARE(e.buzzer(1)->points, 1);        // the point stays
    QVERIFY(e.game->questionResults.isEmpty()); // no result
    QCOMPARE(e.game->answerState, BuzzerAnswerState::none);
    QVERIFY(!e.commandsTo(2, mark).contains(55)); // the question was not ended
    QVERIFY(e.commandsTo(2, mark).contains(51));  // but re-armed by the cancel
}

// Only the first verdict counts. The second markCorrect and the markWrong return tasks that are
// already complete, and they change neither points nor results.
void TestGameEngine::judgingTwiceCountsOnce() {
    Engine e(2);
    e.startGame(sampleQuestions(2));
    e.press(1);
    auto first = e.game->markCorrect(QStringLiteral("Richtig 1"));
    auto second = e.game->markCorrect(QStringLiteral("Richtig 1")); // a double click
    auto wrong = e.game->markWrong(QStringLiteral("Falsch A"));     // or a click on the other button
    e.finish(first);
    QVERIFY(second.isReady() && wrong.isReady());
    QCOMPARE(e.buzzer(1)->points, 1);
    QCOMPARE(e.game->questionResults.size(), 1);
    QVERIFY(e.game->questionResults.first().correct);
}

// solutionShown belongs to one question. Moving to the next clears it, so a wrong answer there
// takes the normal path: others re-armed with 51 and music playing again.
void TestGameEngine::solutionShownBelongsToItsQuestion() {
    Engine e(2);
    e.startGame(sampleQuestions(3));
    auto show = e.game->showSolutionOnly();
    e.finish(show);
    QVERIFY(e.game->solutionShown);
    auto next = e.game->nextQuestion();
    e.finish(next);
    QVERIFY(!e.game->solutionShown);
    e.press(1);
    e.clearAudio();
    const qsizetype mark = e.sent.size();
    auto wrong = e.game->markWrong();
    e.finish(wrong);
    // A plain wrong answer on the new question: the others are re-armed and the music resumes.
    QVERIFY(e.commandsTo(2, mark).contains(51));
    QVERIFY(e.music->calls.contains(QStringLiteral("play")));
}

void TestGameEngine::pressDuringReArmingAfterAWrongAnswerKeepsTheMusicOff() {
    Engine e(3);
    // musicFirst makes the first question play a music snippet, which the press pauses.
    e.startGame(sampleQuestions(2, /*musicFirst=*/true));
    e.press(1);
    auto wrong = e.game->markWrong();
    // 300 ms lies inside the 600 ms re-arming that follows the wrong verdict.
    e.clock.advance(300); // inside the 0.6 s re-arming
    e.press(2);
    QCOMPARE(e.game->activeBuzzer, e.buzzer(2));
    e.clearAudio();
    // The audio log is cleared just before the re-arming ends, so any resume or play logged after
    // this would come from its end.
    e.finish(wrong);
    // Team 2 is answering: the snippet neither resumes nor starts again.
    QVERIFY2(!e.music->calls.contains(QStringLiteral("resume")) && !e.music->calls.contains(QStringLiteral("play")),
             qPrintable(e.music->calls.join(u' ')));
    QVERIFY(!e.audio.isSnippetPlaying);
    QCOMPARE(e.game->answerState, BuzzerAnswerState::pressed);
    QVERIFY(!e.link.gameStarted); // the end of the re-arming does not arm the buzzers again
}

// The cancel comes 300 ms into the 2 s pause and finishes 700 ms later, which is 1000 ms in, so
// the pause of the first verdict is still pending when team 2 presses.
void TestGameEngine::cancelThenANewPressDuringTheResultPause() {
    Engine e(3);
    e.startGame(sampleQuestions(2));
    e.press(1);
    auto right = e.game->markCorrect(QStringLiteral("Richtig 1"));
    e.clock.advance(300);
    auto cancel = e.game->cancelAnswer();
    e.finish(cancel, 700);
    e.press(2); // a new team buzzes while the first verdict's pause is still running
    const qsizetype mark = e.sent.size();
    // The old verdict's task finishing must not judge team 2, record a result, send it 53 or touch
    // its points.
    e.finish(right);
    QCOMPARE(e.game->activeBuzzer, e.buzzer(2));
    QCOMPARE(e.game->answerState, BuzzerAnswerState::pressed);
    QVERIFY(e.game->questionResults.isEmpty());       // nothing recorded for team 2
    QVERIFY(!e.commandsTo(2, mark).contains(53));     // team 2 is not sent `last` mid-answer
    QCOMPARE(e.buzzer(2)->points, 0);
}

// Each row names how the question is left while a correct verdict's pause is still running.
void TestGameEngine::questionChangesDuringTheResultPause_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("next question") << "next";
    QTest::newRow("end of the game") << "end";
}

void TestGameEngine::questionChangesDuringTheResultPause() {
    QFETCH(QString, change);
    Engine e(2);
    e.startGame(sampleQuestions(3));
    e.press(1);
    auto right = e.game->markCorrect(QStringLiteral("Richtig 1"));
    e.clock.advance(500);
    // The step comes 500 ms into the pause and is finished before the verdict's task.
    auto step = change == QLatin1String("next") ? e.game->nextQuestion() : e.game->endGame();
    e.finish(step);
    const qsizetype mark = e.sent.size();
    e.finish(right);
    // The judged question keeps its result, exactly once.
    const QList<QuestionResult>& results =
        change == QLatin1String("next") ? e.game->questionResults : e.game->history.last().questionResults;
    QCOMPARE(results.size(), 1);
    QVERIFY(results.first().correct);
    QCOMPARE(results.first().questionText, QStringLiteral("Frage 1"));
    // The old verdict's pause ends nothing: no `last` to the buzzers of the new question or
    // on the results screen.
    QVERIFY(!e.commandsTo(1, mark).contains(53));
    QVERIFY(!e.commandsTo(2, mark).contains(53));
}

// The return to home comes 200 ms into the re-arming started by nextQuestion; when that re-arming
// later finishes, it must not start the music on the home screen.
void TestGameEngine::leavingDuringReArmingLeavesNoMusic() {
    Engine e(2);
    e.startGame(sampleQuestions(3));
    auto next = e.game->nextQuestion();
    e.clock.advance(200);
    e.game->returnToHome();
    e.clearAudio();
    e.finish(next);
    QVERIFY(!e.music->calls.contains(QStringLiteral("play")));
    QVERIFY(!e.audio.isMusicPlaying);
    QCOMPARE(e.game->screen, AppScreen::home);
}

void TestGameEngine::nextOrPreviousStopsTheCountdown() {
    Engine e(2);
    e.settings.answerTimerEnabled = true;
    e.startGame(sampleQuestions(3));
    // The loop runs forward and then backward. The second press lands on the question reached by
    // the first step, and a change of question must stop a running countdown either way.
    for (bool forward : {true, false}) {
        e.press(1);
        QVERIFY(e.game->isAnswerTimerRunning());
        auto step = forward ? e.game->nextQuestion() : e.game->previousQuestion();
        QVERIFY(!e.game->isAnswerTimerRunning());
        // Ten seconds of simulated time pass while the step finishes; points still at 0 show that
        // no expiry turned into a wrong answer.
        e.finish(step, 10000); // no wrong answer is registered meanwhile
        QCOMPARE(e.buzzer(1)->points, 0);
        QCOMPARE(e.game->answerState, BuzzerAnswerState::none);
    }
}

// Each row gives the settings, the verdict and the expected results. For example, "wrong locks the
// team" with negative points off leaves 0 points instead of -1, locks the team and sends it 55
// four times while the other buzzer is re-armed.
void TestGameEngine::judging_data() {
    QTest::addColumn<QString>("verdict"); // right, wrong, wrongEnd, wrongAfterSolution
    QTest::addColumn<bool>("lockAfterWrong");
    QTest::addColumn<bool>("allowNegative");
    QTest::addColumn<bool>("resultColor");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QList<int>>("toTeam");   // commands to the answering buzzer afterwards
    QTest::addColumn<QList<int>>("toOther");  // commands to the other buzzer afterwards
    QTest::addColumn<QStringList>("sounds");
    // States are stored as int because the enum is compared through a plain int column.
    const int none = int(BuzzerAnswerState::none);
    QTest::addRow("right") << "right" << false << true << true << 1 << int(BuzzerAnswerState::correct) << false
                           << QList<int>{52, 52, 55, 55} << QList<int>{55, 55}
                           << QStringList{"stop", "source:asset:audio/klatschen.mp3", "play"};
    // Without the result colour the answering buzzer gets only the 55 pair; the 52 pair that goes
    // with the colour is dropped.
    QTest::addRow("right without result colour") << "right" << false << true << false << 1 << int(BuzzerAnswerState::correct)
                                                 << false << QList<int>{55, 55} << QList<int>{55, 55}
                                                 << QStringList{"stop", "source:asset:audio/klatschen.mp3", "play"};
    QTest::addRow("wrong re-arms the others") << "wrong" << false << true << true << -1 << none << false
                                              << QList<int>{51, 51, 51, 51, 56, 56} << QList<int>{51, 51, 51, 51, 56, 56}
                                              << QStringList{"stop", "source:asset:audio/awww.mp3", "play"};
    QTest::addRow("wrong locks the team") << "wrong" << true << false << true << 0 << none << true
                                          << QList<int>{55, 55, 55, 55} << QList<int>{51, 51, 51, 51, 56, 56}
                                          << QStringList{"stop", "source:asset:audio/awww.mp3", "play"};
    QTest::addRow("wrong ends the question") << "wrongEnd" << false << true << true << -1 << int(BuzzerAnswerState::wrong)
                                             << false << QList<int>{53, 53, 55, 55} << QList<int>{55, 55}
                                             << QStringList{"stop", "source:asset:audio/awww.mp3", "play"};
    // After the solution was shown a wrong verdict sends no commands and leaves the state at none,
    // but it still records a result and plays the sound.
    QTest::addRow("wrong after the solution was shown") << "wrongAfterSolution" << false << true << true << -1 << none
                                                        << false << QList<int>{} << QList<int>{}
                                                        << QStringList{"stop", "source:asset:audio/awww.mp3", "play"};
}

void TestGameEngine::judging() {
    QFETCH(QString, verdict);
    QFETCH(bool, lockAfterWrong);
    QFETCH(bool, allowNegative);
    QFETCH(bool, resultColor);
    QFETCH(int, points);
    QFETCH(int, state);
    QFETCH(bool, locked);
    QFETCH(QList<int>, toTeam);
    QFETCH(QList<int>, toOther);
    QFETCH(QStringList, sounds);

    Engine e(2);
    e.settings.lockAfterWrong = lockAfterWrong;
    e.settings.allowNegativePoints = allowNegative;
    e.settings.resultColorEnabled = resultColor;
    e.startGame(sampleQuestions(2));
    e.press(1);
    // Waiting past the 1200 ms last send of the deactivation burst keeps that burst out of the
    // command lists taken after the mark.
    e.clock.advance(1500); // the deactivation burst is over
    if (verdict == QLatin1String("wrongAfterSolution")) {
        auto show = e.game->showSolutionOnly();
        e.finish(show);
    }
    e.clearAudio();
    const qsizetype mark = e.sent.size();
    QSignalSpy changed(e.game.get(), &GameProvider::changed);
    // The second argument of markWrong is true only for "wrongEnd", which ends the question
    // instead of re-arming the others.
    QCoro::Task<> task = verdict == QLatin1String("right")
                             ? e.game->markCorrect(QStringLiteral("Richtig 1"))
                             : e.game->markWrong(QStringLiteral("Falsch A"), verdict == QLatin1String("wrongEnd"));
    // When a colour is shown the verdict task must still be pending at 1999 ms, so the pause lasts
    // at least 2 s.
    if (resultColor && (verdict == QLatin1String("right") || verdict == QLatin1String("wrongEnd"))) {
        e.clock.advance(1999);
        QVERIFY(!task.isReady()); // the buzzer shows its result for 2 s
    }
    e.finish(task);
    // Once when the verdict shows (the judging controls lock), once when the round is over.
    QCOMPARE(changed.count(), verdict == QLatin1String("wrongAfterSolution") ? 1 : 2);
    QCOMPARE(e.buzzer(1)->points, points);
    QCOMPARE(int(e.game->answerState), state);
    QCOMPARE(e.buzzer(1)->locked, locked);
    QCOMPARE(e.commandsTo(1, mark), toTeam);
    QCOMPARE(e.commandsTo(2, mark), toOther);
    QCOMPARE(e.sfx->calls, sounds);
    QCOMPARE(e.game->questionResults.size(), 1);
    const QuestionResult& r = e.game->questionResults.first();
    QCOMPARE(r.correct, verdict == QLatin1String("right"));
    QCOMPARE(r.teamName, std::optional(QStringLiteral("Team 1")));
    QCOMPARE(r.teamColor, std::optional(kTeamPalette[0]));
    QCOMPARE(r.answerChosen, std::optional(verdict == QLatin1String("right") ? QStringLiteral("Richtig 1") : QStringLiteral("Falsch A")));
    QVERIFY(!r.unanswered);
    QVERIFY(!e.game->solutionShown);
    // An active buzzer stays set exactly when the final state is not none.
    QCOMPARE(e.game->activeBuzzer != nullptr, state != int(BuzzerAnswerState::none));
}

// With a 5 s timer the shown seconds count 5, 4, 3, 2, 1 at presses plus 0 to 4 s; the fifth
// second-tick judges the answer wrong.
void TestGameEngine::answerTimerExpiresOnTheFifthTick() {
    Engine e(2);
    e.settings.answerTimerEnabled = true;
    e.settings.answerTimerSeconds = 5;
    e.startGame(sampleQuestions(2));
    e.press(2);
    QList<int> shown{e.game->remainingSeconds};
    for (int i = 0; i < 4; ++i) {
        e.clock.advance(1000);
        shown << e.game->remainingSeconds;
    }
    QCOMPARE(shown, (QList<int>{5, 4, 3, 2, 1}));
    QCOMPARE(e.game->answerState, BuzzerAnswerState::pressed);
    // The expiry costs a point (-1), clears the active buzzer and records a result with no chosen
    // answer, and the question goes on.
    e.clock.advance(1000); // fifth tick: wrong, the question goes on
    QCOMPARE(e.game->answerState, BuzzerAnswerState::none);
    QVERIFY(!e.game->activeBuzzer);
    QCOMPARE(e.buzzer(2)->points, -1);
    QCOMPARE(e.game->questionResults.size(), 1);
    QVERIFY(!e.game->questionResults.first().answerChosen);
    QVERIFY(!e.game->isAnswerTimerRunning());

    // Judged in time: the countdown stops.
    e.clock.advance(1000);
    e.press(1);
    e.clock.advance(2000);
    // Judging 2 s into the countdown sets remainingSeconds to 0 straight away. Finishing with 6 s
    // more then shows that the stopped timer does not fire and the point stands.
    auto right = e.game->markCorrect();
    QCOMPARE(e.game->remainingSeconds, 0);
    e.finish(right, 6000);
    QCOMPARE(e.buzzer(1)->points, 1);
}

void TestGameEngine::musicQuestionPausesAndResumes() {
    Engine e(2);
    e.startGame(sampleQuestions(2, true));
    // A music question seeks to 10000 before playing, which puts the start of the snippet at that
    // position.
    QCOMPARE(e.music->calls, (QStringList{"stop", "looping:on", "source:/musik/lied.mp3", "seek:10000", "play"}));
    e.clearAudio();
    e.press(1);
    QCOMPARE(e.music->calls, QStringList{"pause"});
    auto wrong = e.game->markWrong();
    e.finish(wrong);
    // A wrong verdict resumes from the pause point, while the cancel below restarts the snippet
    // from its seek position.
    QCOMPARE(e.music->calls, (QStringList{"pause", "resume"})); // continues where it stopped

    e.clearAudio();
    e.press(2);
    auto cancel = e.game->cancelAnswer();
    e.finish(cancel);
    QCOMPARE(e.music->calls, (QStringList{"pause", "stop", "looping:on", "source:/musik/lied.mp3", "seek:10000", "play"}));
}

// Skipping with no buzz records Frage 1 as unanswered with no team, and the second question's
// shuffled answers include its own correct answer.
void TestGameEngine::skippedQuestionsAndTheEndOfTheCatalog() {
    Engine e(2);
    e.startGame(sampleQuestions(3));
    auto next = e.game->nextQuestion(); // no buzz: skipped
    e.finish(next);
    QCOMPARE(e.game->currentIndex, 1);
    QCOMPARE(e.game->questionResults.size(), 1);
    QVERIFY(e.game->questionResults[0].unanswered);
    QVERIFY(!e.game->questionResults[0].teamName);
    QCOMPARE(e.game->questionResults[0].questionText, QStringLiteral("Frage 1"));
    QCOMPARE(e.game->shuffledAnswers.size(), 4);
    QVERIFY(std::any_of(e.game->shuffledAnswers.begin(), e.game->shuffledAnswers.end(),
                        [](const Answer& a) { return a.text == QLatin1String("Richtig 2"); }));

    // The wrong verdict records one answered result, and moving on adds an unanswered one for the
    // same question, making three in all.
    e.press(1); // wrong, not ending the question, then skipped on: two results
    auto wrong = e.game->markWrong();
    e.finish(wrong);
    auto next2 = e.game->nextQuestion();
    e.finish(next2);
    QCOMPARE(e.game->questionResults.size(), 3);
    QVERIFY(!e.game->questionResults[1].unanswered);
    QVERIFY(e.game->questionResults[2].unanswered);

    e.press(2); // pressed but never judged: nothing added
    e.clearAudio();
    // Going past the last question sets catalogEnded and keeps the index at 2. The unjudged press
    // adds no result, and the music only stops.
    auto last = e.game->nextQuestion();
    e.finish(last);
    QVERIFY(e.game->catalogEnded);
    QCOMPARE(e.game->currentIndex, 2); // stays on the last question
    QCOMPARE(e.game->questionResults.size(), 3);
    QCOMPARE(e.game->answerState, BuzzerAnswerState::none);
    QCOMPARE(e.music->calls, QStringList{"stop"});
    e.game->dismissCatalogEnd();
    QVERIFY(!e.game->catalogEnded);

    // Without a catalog: a pure buzzer game steps on without results.
    Engine free(1);
    // Without a catalog nextQuestion still moves the index forward but records no results and
    // never reports the end of a catalog.
    free.game->continueWithoutCatalog();
    auto s = free.game->startGame();
    free.finish(s);
    auto n = free.game->nextQuestion();
    free.finish(n);
    QCOMPARE(free.game->currentIndex, 1);
    QVERIFY(free.game->questionResults.isEmpty());
    QVERIFY(!free.game->catalogEnded);
}

void TestGameEngine::previousQuestionAndRestart() {
    Engine e(2);
    e.startGame(sampleQuestions(3));
    e.clearAudio();
    const qsizetype mark = e.sent.size();
    // At index 0 previousQuestion does not move, yet still re-arms buzzer 1 with 51 and restarts
    // the background music.
    auto prev = e.game->previousQuestion(); // on the first question: stays, re-arms, restarts the music
    e.finish(prev);
    QCOMPARE(e.game->currentIndex, 0);
    QVERIFY(e.commandsTo(1, mark).contains(51));
    QCOMPARE(e.music->calls, (QStringList{"stop", "looping:on", "source:asset:audio/jeopardy.mp3", "play"}));
    QVERIFY(e.game->questionResults.isEmpty());

    e.press(1);
    auto right = e.game->markCorrect();
    e.finish(right);
    auto next = e.game->nextQuestion();
    e.finish(next);
    auto back = e.game->previousQuestion();
    e.finish(back);
    QCOMPARE(e.game->currentIndex, 0);

    e.buzzer(2)->locked = true;
    // The restart resets index, points, locks, results and the catalog-end flag, and reshuffles
    // the first question; sorting the texts checks that the shuffle keeps the same four answers.
    auto restart = e.game->restartWithSameCatalog();
    e.finish(restart);
    QCOMPARE(e.game->currentIndex, 0);
    QCOMPARE(e.buzzer(1)->points, 0);
    QVERIFY(!e.buzzer(2)->locked);
    QVERIFY(e.game->questionResults.isEmpty());
    QVERIFY(!e.game->catalogEnded);
    QStringList texts;
    for (const Answer& a : e.game->shuffledAnswers)
        texts << a.text;
    texts.sort();
    QCOMPARE(texts, (QStringList{"Falsch A", "Falsch B", "Falsch C", "Richtig 1"}));
}

void TestGameEngine::questionAccess() {
    Engine e;
    // With nothing loaded the count text is empty and there is no current question.
    QCOMPARE(e.game->questionCountText(), QString());
    QVERIFY(!e.game->currentQuestion());
    QVERIFY(!e.game->hasQuestions());
    e.game->loadQuestions(sampleQuestions(10), QStringLiteral("Zehn"));
    QCOMPARE(e.game->questionCountText(), QStringLiteral("1/10"));
    QCOMPARE(e.game->currentQuestion()->questionText, QStringLiteral("Frage 1"));
    QCOMPARE(e.game->catalogName, QStringLiteral("Zehn"));

    // Loading the Dalli Klick catalog drops the question list and its name, and loading questions
    // drops that catalog again, so the two are never loaded together.
    e.game->loadDalliKlickCatalog(std::make_shared<DalliKlickCatalog>(QStringLiteral("1"), QStringLiteral("Tiere"), e.clock.now()));
    QVERIFY(!e.game->hasQuestions());
    QCOMPARE(e.game->catalogName, QString());
    e.game->loadQuestions(sampleQuestions(1), QStringLiteral("Eins"));
    QVERIFY(!e.game->dalliKlickCatalog); // never both at once

    // Shuffling is a permutation and varies between calls.
    QSet<QString> firsts;
    // Forty loads of the same question. If every order were equally likely, all first answers
    // would match with chance 4 · (1/4)^40 = (1/4)^39, so more than one distinct first answer is
    // expected.
    for (int i = 0; i < 40; ++i) {
        e.game->loadQuestions(sampleQuestions(1), QStringLiteral("Eins"));
        firsts.insert(e.game->shuffledAnswers.first().text);
    }
    QVERIFY(firsts.size() > 1);
}

void TestGameEngine::endGameStoresTheResult() {
    Engine e(2);
    e.buzzer(2)->name = QStringLiteral("Füchse");
    e.game->loadQuestions(sampleQuestions(2), QStringLiteral("Erdkunde"));
    auto start = e.game->startGame();
    e.finish(start);
    e.press(2);
    auto right = e.game->markCorrect(QStringLiteral("Richtig 1"));
    e.finish(right);
    auto next = e.game->nextQuestion();
    e.finish(next);
    QSignalSpy changed(e.game.get(), &GameProvider::changed);
    auto end = e.game->endGame();
    QVERIFY(!e.game->isGameRunning);
    // isGameRunning drops at once, but the changed signal waits until the re-arming task is done.
    QCOMPARE(changed.count(), 0); // the shell switches only when the re-arming is done
    e.finish(end);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(e.game->screen, AppScreen::results);
    QVERIFY(e.link.gameStarted); // the re-arming leaves them armed
    QCOMPARE(e.game->history.size(), 1);
    const GameResult& g = e.game->history.first();
    QCOMPARE(g.catalogName, QStringLiteral("Erdkunde"));
    // Team results keep custom names and palette colours in buzzer order, with Füchse holding the
    // single point from the correct verdict.
    QCOMPARE(g.teams, (QList<TeamResult>{{QStringLiteral("Team 1"), kTeamPalette[0], 0}, {QStringLiteral("Füchse"), kTeamPalette[1], 1}}));
    QCOMPARE(g.questionResults.size(), 1);
    // playedAt must lie within the five seconds up to the simulated now.
    QVERIFY(g.playedAt.time <= e.clock.now() && g.playedAt.time >= e.clock.now().addSecs(-5));
    const auto stored = runTask(e.prefs.getInstance())->getString(QStringLiteral("game_history"));
    // The history is saved under "game_history", and the saved JSON contains the renamed team.
    QVERIFY(stored && stored->contains(QStringLiteral("\"name\":\"Füchse\"")));

    // Without buzzers nothing is added, but the stored history is written again.
    Engine empty;
    // Seeding "[ ]" and then reading back "[]" shows that endGame writes the history again even
    // when it adds no entry.
    runTask(runTask(empty.prefs.getInstance())->setString(QStringLiteral("game_history"), QStringLiteral("[ ]")));
    auto end2 = empty.game->endGame();
    empty.finish(end2);
    QVERIFY(empty.game->history.isEmpty());
    QCOMPARE(runTask(empty.prefs.getInstance())->getString(QStringLiteral("game_history")), std::optional(QStringLiteral("[]")));
}

void TestGameEngine::returnToHomeKeepsTheCatalog() {
    Engine e(2);
    e.startGame(sampleQuestions(3));
    auto next = e.game->nextQuestion();
    e.finish(next);
    e.press(1);
    // returnToHome clears the running game and the active buzzer and resets the index to 0, but
    // keeps the loaded questions.
    e.game->returnToHome();
    QCOMPARE(e.game->screen, AppScreen::home);
    QVERIFY(!e.game->isGameRunning);
    QCOMPARE(e.game->currentIndex, 0);
    QVERIFY(!e.game->activeBuzzer);
    QVERIFY(e.game->hasQuestions());
    e.link.gameStarted = false; // as the home screen does after its first frame
    // 700 ms covers the re-arming started by returnToHome, and its end sets gameStarted again.
    e.clock.advance(700);
    QVERIFY(e.link.gameStarted); // the re-arming that returnToHome started arms them again
    QVERIFY(e.game->history.isEmpty());
    e.press(2); // no game: ignored
    QCOMPARE(e.game->answerState, BuzzerAnswerState::none);
}

// Worked timeline: armed, then 840 ms later team 3 wins. Team 1 follows at +12 ms, team 4 at +85
// ms (12 + 73), team 1 again at +97 ms, which adds no entry, and team 2 at +1097 ms, which is too
// late to be listed.
void TestGameEngine::buzzOrder_winnerThenTheOthersWithinASecond() {
    Engine e(4);
    e.startGame(sampleQuestions(2));
    const qint64 armed = e.link.armedAtMicros;
    QVERIFY(armed > 0);
    e.clock.advance(840);
    e.press(3);
    QCOMPARE(e.game->activeBuzzer, e.buzzer(3));
    e.clock.advance(12);
    e.press(1); // deactivated: changes nothing, but is second
    e.clock.advance(73);
    e.press(4);
    e.clock.advance(12);
    e.press(1); // a team counts once
    e.clock.advance(1000);
    e.press(2); // more than a second after the winner
    e.settle();
    QCOMPARE(e.game->activeBuzzer, e.buzzer(3));
    // The clock now stands 1097 ms after the winning press, so taking that and the arming time off
    // the current time gives the winner's reaction time.
    QCOMPARE(*e.game->reactionMicros, e.clock.monotonicMicros() - armed - 1097 * 1000);
    // The text shows the winner with seconds to two decimals in German formatting, then each later
    // team with its gap to the winner in milliseconds.
    QCOMPARE(e.game->buzzOrderText(),
             QStringLiteral("Reihenfolge: %1 (%2 s) · %3 +12 ms · %4 +85 ms")
                 .arg(e.buzzer(3)->name, QLocale(QLocale::German).toString(double(*e.game->reactionMicros) / 1e6, 'f', 2),
                      e.buzzer(1)->name, e.buzzer(4)->name));
    // Only the winner's reaction is stored as a fastest time; the deactivated team 1 gets no
    // entry.
    QCOMPARE(e.game->fastestReactionMicros.value(e.buzzer(3)->name), *e.game->reactionMicros);
    QVERIFY(!e.game->fastestReactionMicros.contains(e.buzzer(1)->name));
}

// The guiless main creates the QCoreApplication that posted events and the signal spies need; the
// moc include is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestGameEngine)
#include "test_game_engine.moc"
