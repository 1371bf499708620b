// The audience window: it follows a scripted quiz and a reveal game, shows the room no more
// than the game master's panel shows, and finds its screen.
#include <QDialog>
#include <QPainter>
#include <QTcpServer>

#include "app/web_buzzer_host.h"
#include "providers/room_view.h"
#include "screens/audience_window.h"
#include "screens/dalli_klick_game_screen.h"
#include "screens/question_panel.h"
#include "ui_fixture.h"

namespace {

// Returns the first tile of the game master's question panel whose answer text equals the given
// text exactly, or null when no tile matches.
AnswerTile* tileFor(Ui& ui, const QString& text) {
    for (AnswerTile* tile : ui.find<QuestionPanel>(QStringLiteral("questionPanel"))->tiles()) {
        if (tile->answerText() == text)
            return tile;
    }
    return nullptr;
}

// Saves what the audience window shows, beside the other renders.
void renderRoom(AudienceWindow& room, const QString& name) {
    // Pending events run first so that the grab shows the window after queued layout and repaint
    // work.
    QCoreApplication::processEvents();
    // Renders go to a screenshots folder under the test build directory; mkpath creates it when it
    // is missing and leaves it alone when it exists.
    const QString folder = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    room.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// How much of the picture is in this colour (0..1), to tell what is painted.
double share(const QImage& image, const QColor& colour) {
    // Samples every fourth pixel in both directions and counts exact RGB matches, so blended edge
    // pixels in a nearby shade don't count.
    qint64 hits = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            hits += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
    // For a 1280x720 grab the divisor is 181 * 321 = 58,101 while 180 * 320 = 57,600 points are
    // sampled, so a solid fill gives about 0.991.
    return double(hits) / ((image.height() / 4 + 1) * (image.width() / 4 + 1));
}

// Writes a 640x480 image of one colour into the temporary dir and returns its path; the dir has to
// outlive the catalog that points at the file.
QString picture(const QTemporaryDir& dir, const QString& name, QColor colour) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

} // namespace

class TestAudience : public QObject {
    Q_OBJECT

private slots:
    // Turns off info-level messages from every logging category for the whole run.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void followsAQuizShowingOnlyWhatThePanelShows();
    void followsTheRevealGame();
    void placement_data();
    void placement();
};

// Plays one quiz from the lobby to the results with four buzzers, and after each step checks the
// room's stage, its summary text and what its grab shows.
void TestAudience::followsAQuizShowingOnlyWhatThePanelShows() {
    Ui ui;
    // With answers shown on demand the panel starts with them hidden, and the room has to mirror
    // that below.
    ui.settings.showAnswersOnDemand = true;
    // The answer timer adds the countdown ("noch 5 s") to the summary after a buzzer press.
    ui.settings.answerTimerEnabled = true;
    for (int n = 1; n <= 4; ++n)
        ui.registerBuzzer(n);
    ui.game().loadQuestions(demoQuestions(), QStringLiteral("Erdkunde"));
    ui.settle();

    // Opened from the lobby's top bar: the lobby, with the teams.
    ui.click(ui.find(QStringLiteral("audienceButton")));
    AudienceWindow& room = ui.app->audience();
    QVERIFY(room.isVisible());
    QVERIFY(!room.isFullScreen()); // one monitor: a normal window
    // A fixed size makes the renders comparable and puts the 4 % floor for the question at 28.8
    // px.
    room.resize(1280, 720);
    QCOMPARE(room.stage(), RoomView::Stage::lobby);
    QCOMPARE(room.summary(), QStringLiteral("Gleich geht's los!"));
    renderRoom(room, QStringLiteral("audience_01_lobby"));
    // With phone buzzers on, the room sees where to join: the page's QR code and the PIN.
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port; the probe is closed so the web buzzer
    // server can take that port, which the expected URL then contains.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 webPort = probe.serverPort();
    probe.close();
    ui.game().networkIp = QStringLiteral("127.0.0.1"); // the buzzer Wi-Fi's address, on loopback here
    ui.app->webBuzzers().setPort(webPort);
    ui.app->webBuzzers().setEnabled(true);
    ui.settle();
    const WebBuzzerServer* phones = ui.app->webBuzzers().server();
    QVERIFY(phones);
    QCOMPARE(room.summary(), QStringLiteral("Gleich geht's los! · Mit dem Handy mitspielen: http://127.0.0.1:%1/, PIN %2")
                                 .arg(webPort)
                                 .arg(phones->pin()));
    renderRoom(room, QStringLiteral("audience_01b_lobby_phones"));
    // Phone buzzers are turned off again, and the later summaries are checked without the join
    // hint.
    ui.app->webBuzzers().setEnabled(false);
    ui.settle();

    ui.click(ui.find(QStringLiteral("startGameButton")));
    ui.settle(1000);
    QCOMPARE(room.stage(), RoomView::Stage::quiz);
    // The summary gives the question's place among the loaded demo questions, then its text.
    QCOMPARE(room.summary(), QStringLiteral("Frage 1/3: Welcher Planet ist der Sonne am nächsten?"));
    // The game master's panel hides the answers: so does the room.
    QVERIFY(!ui.find<QuestionPanel>(QStringLiteral("questionPanel"))->answersVisible());
    QVERIFY(!ui.app->room().answersVisible());
    renderRoom(room, QStringLiteral("audience_02_question_answers_hidden"));
    QVERIFY(room.questionPixelSize() >= 0.04 * room.height());
    // The grab taken with hidden answers is kept to show that revealing them changes the picture.
    const QImage hidden = room.grab().toImage();
    ui.click(ui.all(QStringLiteral("showAnswers"))[0]);
    QVERIFY(ui.app->room().answersVisible());
    QVERIFY(room.grab().toImage() != hidden);

    ui.press(3);
    // endsWith, because the summary still begins with the question line.
    QVERIFY(room.summary().endsWith(QStringLiteral("Team 3 hat gedrückt! · noch 5 s")));
    // Screen readers get the same text as the summary.
    QCOMPARE(room.accessibleDescription(), room.summary());
    // The team's colour fills the banner.
    const QColor team = theme::argb(ui.app->buzzerLink().buzzers[2]->color);
    // More than 2 % of the sampled points in the team's exact colour shows that the banner is
    // filled with it.
    QVERIFY(share(room.grab().toImage(), team) > 0.02);
    renderRoom(room, QStringLiteral("audience_03_pressed"));
    // No verdict shows before the game master's: every tile unmarked.
    for (RoomView::Mark mark : ui.app->room().marks())
        QCOMPARE(mark, RoomView::Mark::none);

    // A wrong answer gets its wrong mark in the room at once, but no right mark and no solution,
    // so the question stays open.
    ui.click(tileFor(ui, QStringLiteral("Venus")));
    QVERIFY(ui.app->room().marks().contains(RoomView::Mark::wrong));
    QVERIFY(!ui.app->room().marks().contains(RoomView::Mark::right));
    QVERIFY(!ui.app->room().solutionVisible());
    // Time passes after the wrong answer before team 1 presses and picks the right tile.
    ui.settle(2500);
    ui.press(1);
    ui.click(tileFor(ui, QStringLiteral("Merkur")));
    // The solution is checked only after the panel's explanation delay has run out.
    ui.settle(QuestionPanel::kExplanationDelayMs);
    QVERIFY(ui.app->room().solutionVisible());
    QVERIFY(room.summary().contains(QStringLiteral("Richtig!  +1 Punkt  (Team 1)")));
    renderRoom(room, QStringLiteral("audience_04_right_with_explanation"));
    // The explanation dialog is closed when it is open, so it does not cover the following steps.
    if (QWidget* explanation = ui.dialog(QStringLiteral("explanationDialog")))
        explanation->close();

    // A screen the room must not see (the catalog editor): the room shows only the logo.
    ui.app->navigator().pushNamed(QStringLiteral("/questions"));
    ui.settle();
    QCOMPARE(room.stage(), RoomView::Stage::idle);
    ui.app->navigator().pop();
    ui.settle();
    QCOMPARE(room.stage(), RoomView::Stage::quiz);

    // It scales: a small window keeps the question at 4 % of its height or more.
    room.resize(640, 360);
    renderRoom(room, QStringLiteral("audience_05_small"));
    QVERIFY(room.questionPixelSize() >= 0.04 * 360);
    room.resize(1280, 720);

    auto end = ui.game().endGame();
    ui.settle(1000);
    QCOMPARE(room.stage(), RoomView::Stage::results);
    // Team 1 scored the only point in the game, so it leads the ranking.
    QCOMPARE(ui.app->room().ranking().first().name, QStringLiteral("Team 1"));
    QVERIFY(room.summary().startsWith(QStringLiteral("Spielende · 1. Team 1: 1 Pkt")));
    renderRoom(room, QStringLiteral("audience_06_podium"));

    // F11 from the game master's window switches the room's fullscreen.
    QApplication::setActiveWindow(ui.app->window());
    QTest::keyClick(ui.app->window()->windowHandle(), Qt::Key_F11);
    QVERIFY(room.isFullScreen());
    QTest::keyClick(ui.app->window()->windowHandle(), Qt::Key_F11);
    QVERIFY(!room.isFullScreen());
}

// Plays the reveal game with two single-colour pictures; the first is pure 0x43A047, so the share
// of that exact colour in the room's grab measures how much of it is uncovered.
void TestAudience::followsTheRevealGame() {
    Ui ui;
    QTemporaryDir dir;
    ui.settings.answerTimerEnabled = true;
    for (int n = 1; n <= 3; ++n)
        ui.registerBuzzer(n);
    auto catalog = std::make_shared<DalliKlickCatalog>(QStringLiteral("7"), QStringLiteral("Farben"), QDateTime::currentDateTime());
    catalog->images << DalliKlickImage(QStringLiteral("1"), picture(dir, QStringLiteral("gruen.png"), QColor(0x43A047)),
                                       QStringLiteral("Grün"), QStringLiteral("Wie eine Wiese"));
    catalog->images << DalliKlickImage(QStringLiteral("2"), picture(dir, QStringLiteral("rot.png"), QColor(0xE53935)),
                                       QStringLiteral("Rot"));
    // runTask waits until the store holds the catalog before it is loaded into the game.
    runTask(ui.dalli.addCatalog(catalog));
    ui.game().loadDalliKlickCatalog(catalog);
    ui.settle();
    ui.click(ui.find(QStringLiteral("startGameButton")));
    ui.settle();
    auto* screen = qobject_cast<DalliKlickGameScreen*>(ui.app->navigator().top());
    QVERIFY(screen);
    // The room is opened only after the game has started, so it has to take up the running reveal
    // stage at once.
    ui.click(ui.find(QStringLiteral("audienceButton")));
    AudienceWindow& room = ui.app->audience();
    room.resize(1280, 720);
    QCOMPARE(room.stage(), RoomView::Stage::reveal);

    // All covered: no green of the picture; half uncovered: some of it.
    QCOMPARE(share(room.grab().toImage(), QColor(0x43A047)), 0.0);
    // After 24 seconds of settled time and a hint, the green share must lie strictly between 0.1
    // and 0.5; QVERIFY2 prints the measured value when it does not.
    ui.settle(24'000);
    ui.click(ui.find(QStringLiteral("hintButton")));
    const double half = share(room.grab().toImage(), QColor(0x43A047));
    QVERIFY2(half > 0.1 && half < 0.5, qPrintable(QString::number(half)));
    renderRoom(room, QStringLiteral("audience_07_reveal_half_with_hint"));

    ui.press(2);
    QVERIFY(room.summary().contains(QStringLiteral("Team 2 hat gedrückt!")));
    renderRoom(room, QStringLiteral("audience_08_reveal_pressed"));
    // Judging the answer right gives team 2 its point and shows the solution picture.
    ui.click(ui.find(QStringLiteral("rightButton")));
    QVERIFY(room.summary().contains(QStringLiteral("Richtig!  +1 Punkt  (Team 2)")));
    // The whole picture under the solution.
    QVERIFY(share(room.grab().toImage(), QColor(0x43A047)) > half);
    renderRoom(room, QStringLiteral("audience_09_reveal_solution"));
}

// Each row: the screen names, the index of the screen with the main window, the remembered screen
// name (empty for none), then the expected screen index and whether it is full screen.
void TestAudience::placement_data() {
    QTest::addColumn<QStringList>("screens");
    QTest::addColumn<int>("mainWindow");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("fullScreen");
    const QStringList one{QStringLiteral("eDP-1")};
    const QStringList two{QStringLiteral("eDP-1"), QStringLiteral("HDMI-1")};
    const QStringList three{QStringLiteral("eDP-1"), QStringLiteral("HDMI-1"), QStringLiteral("DP-2")};
    QTest::newRow("one monitor: a window") << one << 0 << QString() << 0 << false;
    // A remembered name that is not connected gives the same result as no name.
    QTest::newRow("one monitor, a projector remembered but gone") << one << 0 << QStringLiteral("HDMI-1") << 0 << false;
    // Two screens and no remembered name: the room goes full screen on the screen without the main
    // window.
    QTest::newRow("two: the screen without the main window") << two << 0 << QString() << 1 << true;
    QTest::newRow("two, main window on the second") << two << 1 << QString() << 0 << true;
    QTest::newRow("remembered and connected") << three << 0 << QStringLiteral("DP-2") << 2 << true;
    // HDMI-9 is not connected, so the first screen other than the main window's, index 1, is
    // chosen.
    QTest::newRow("remembered but unplugged") << three << 0 << QStringLiteral("HDMI-9") << 1 << true;
}

void TestAudience::placement() {
    QFETCH(QStringList, screens);
    QFETCH(int, mainWindow);
    QFETCH(QString, remembered);
    QFETCH(int, screen);
    QFETCH(bool, fullScreen);
    // The braces are wrapped in parentheses so their comma does not split the macro's arguments.
    QCOMPARE(audience::choosePlacement(screens, mainWindow, remembered), (audience::Placement{screen, fullScreen}));
}

QTEST_MAIN(TestAudience)
#include "test_audience.moc"
