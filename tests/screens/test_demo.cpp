// A whole round in demo mode, as a game master plays it: simulated buzzers on loopback, the
// virtual buzzer window, the real window and real time.
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_shell.h"
#include "app/demo_mode.h"
#include "app/klingora_app.h"
#include "app/navigator.h"
#include "free_udp_port.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences_store.h"
#include "providers/game_provider.h"
#include "screens/game_screen.h"
#include "screens/question_panel.h"
#include "screens/results_screen.h"
#include "services/buzzer_communication_service.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "services/settings_service.h"
#include "simulated_buzzer.h"
#include "task_helpers.h"
#include "utils/theme.h"

class TestDemo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\nqt.multimedia.*=false")); }
    void wholeRoundInDemoMode();
};

void TestDemo::wholeRoundInDemoMode() {
    QTemporaryDir dir;
    AppConfig config = AppConfig::defaults();
    config.pointServersAt(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("127.0.0.1:9"));
    config.configDir = dir.path();
    config.logDir = dir.path();
    config.wifiSsid = config.buzzerNetwork;
    config.wifiIp = QStringLiteral("127.0.0.1");
    config.udpPort = freeUdpPort();
    RealClock clock;
    PreferencesStore prefs(config.preferencesFile());
    QtHttpClient http;
    SettingsService settings(prefs);
    CatalogService catalogs(prefs, clock);
    DalliKlickService dalli(prefs, clock);
    theme::apply(*qApp);
    // The real sound player: on a machine without a sound device it must play silently.
    KlingoraApp app(config, clock, prefs, http, {settings, catalogs, dalli});
    app.show();
    DemoMode demo(app);
    demo.show();
    demo.placeBeside(*app.window());
    const QRect area = app.window()->screen()->availableGeometry();
    QVERIFY2(area.contains(demo.frameGeometry()), "the virtual buzzers must be whole on the screen");

    GameProvider& game = app.game();
    QCOMPARE(game.catalogName, DemoMode::demoCatalogName());
    // The quiz being played is in the demo's catalog list, to look at and edit.
    QCOMPARE(catalogs.catalogs.size(), 1);
    QCOMPARE(catalogs.catalogs.first()->name, DemoMode::demoCatalogName());
    QCOMPARE(catalogs.catalogs.first()->questions.size(), game.questions.size());
    QTRY_COMPARE_WITH_TIMEOUT(app.buzzerLink().buzzers.size(), 4, 5000);
    auto* start = app.window()->findChild<QPushButton*>(QStringLiteral("startGameButton"));
    QTRY_VERIFY(start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<GameScreen*>(qobject_cast<AppShell*>(app.navigator().widget(0))->currentScreen()));
    QTRY_VERIFY_WITH_TIMEOUT(demo.buzzer(0)->led() == SimulatedBuzzer::Led::Color, 3000);

    // Team 3 presses with the key "3" on the virtual buzzers and names the right answer.
    QTest::keyClick(&demo, Qt::Key_3);
    QTRY_COMPARE(game.answerState, BuzzerAnswerState::pressed);
    QCOMPARE(game.activeBuzzer, app.buzzerLink().buzzers[2]);
    QTRY_COMPARE(demo.buzzer(0)->led(), SimulatedBuzzer::Led::Deactivated);
    const QString folder = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    demo.grab().save(QDir(folder).filePath(QStringLiteral("30_virtual_buzzers.png")));
    auto* panel = app.window()->findChild<QuestionPanel*>(QStringLiteral("questionPanel"));
    AnswerTile* right = nullptr;
    for (AnswerTile* tile : panel->tiles()) {
        if (tile->answerText() == QLatin1String("Merkur"))
            right = tile;
    }
    QVERIFY(right);
    QTest::mouseClick(right, Qt::LeftButton);
    QTRY_COMPARE(demo.buzzer(2)->led(), SimulatedBuzzer::Led::Win);
    QTRY_COMPARE_WITH_TIMEOUT(game.questionResults.size(), 1, 4000);

    // Moving on re-arms every buzzer; then the game ends into the ranking.
    QTest::mouseClick(app.window()->findChild<QPushButton*>(QStringLiteral("nextQuestionButton")), Qt::LeftButton);
    QTRY_COMPARE(game.currentIndex, 1);
    QTRY_COMPARE(demo.buzzer(0)->led(), SimulatedBuzzer::Led::Color);
    runTask(game.endGame());
    QTRY_VERIFY(qobject_cast<ResultsScreen*>(qobject_cast<AppShell*>(app.navigator().widget(0))->currentScreen()));
    QCOMPARE(game.buzzers().first()->name, QStringLiteral("Team 3"));
    QCOMPARE(game.history.size(), 1);
}

QTEST_MAIN(TestDemo)
#include "test_demo.moc"
