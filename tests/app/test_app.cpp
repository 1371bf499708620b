/*
 * Builds the whole app from its services, with its servers pointed at a local address and its
 * config in a temporary folder. It then checks that the shown window is titled "Pultara" and that
 * the app keeps the settings service it was given.
 */
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/klingora_app.h"
#include "manual_clock.h"
#include "platform/http_client.h"
#include "platform/preferences_store.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "services/settings_service.h"
#include "task_helpers.h"

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void rootShowsTheMainWindowTitledPultara();
};

void TestApp::rootShowsTheMainWindowTitledPultara() {
    QTemporaryDir dir;
    AppConfig config = AppConfig::defaults();
    config.pointServersAt(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("127.0.0.1:9"));
    // Set before config.preferencesFile() is read below.
    config.configDir = dir.path();
    ManualClock clock;
    PreferencesStore prefs(config.preferencesFile());
    QtHttpClient http;
    SettingsService settings(prefs);
    CatalogService catalogs(prefs, clock);
    DalliKlickService dalli(prefs, clock);
    // The settings are loaded before the app is built with them.
    runTask(settings.load());
    KlingoraApp app(config, clock, prefs, http, KlingoraApp::Stores{settings, catalogs, dalli});
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));
    QCOMPARE(app.window()->windowTitle(), QStringLiteral("Pultara"));
    // Comparing addresses shows the app holds this very service, not its own copy.
    QCOMPARE(&app.settings(), &settings);
}

QTEST_MAIN(TestApp)
#include "test_app.moc"
