#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QLibraryInfo>
#include <QIcon>
#include <QLockFile>
#include <QTranslator>
#include <QMessageBox>
#include <QMainWindow>
#include <QTimer>

#include "app/command_line.h"
#include "app/demo_mode.h"
#include "app/klingora_app.h"
#include "app/remote_control.h"
#include "platform/app_config.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences_store.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "services/settings_service.h"
#include "utils/theme.h"

namespace {

// Loads the stores together and only then builds the root, so the first window content
// already shows the stored settings. Everything it needs lives in main(); the coroutine only
// touches this object.
struct Startup {
    QApplication& qapp;
    const AppConfig& config;
    Clock& clock;
    PreferencesStore& prefs;
    HttpClient& http;
    KlingoraApp::Stores stores;
    std::unique_ptr<KlingoraApp>& root;
    QString screenshotPath;
    bool demo = false;
    bool control = false;

    QCoro::Task<> run() {
        auto settingsLoad = stores.settings.load();
        auto catalogsLoad = stores.catalogs.load();
        auto dalliLoad = stores.dalliKlick.load();
        try {
            co_await settingsLoad;
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Settings] Load error:" << e.what();
        }
        co_await catalogsLoad;
        try {
            co_await dalliLoad;
        } catch (const std::exception& e) {
            qWarning().noquote() << "[DalliKlickService] Load error:" << e.what();
        }
        showWindow();
        if (!screenshotPath.isEmpty()) {
            co_await clock.sleep(800);
            const bool saved = root->window()->grab().save(screenshotPath);
            if (!saved)
                qWarning().noquote() << "Could not write screenshot" << screenshotPath;
            qapp.exit(saved ? 0 : 1);
        }
    }

    void showWindow() {
        KlingoraApp::Platform platform;
        ScriptedFileDialogs* scripted = nullptr;
        if (control) {
            auto files = std::make_unique<ScriptedFileDialogs>();
            scripted = files.get();
            platform.files = std::move(files);
        }
        root = std::make_unique<KlingoraApp>(config, clock, prefs, http, stores, std::move(platform));
        root->show();
        if (control)
            new RemoteControl(*root, scripted, root->window());
        if (demo) {
            auto* buzzers = new DemoMode(*root, root->window());
            buzzers->show();
            buzzers->placeBeside(*root->window());
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    // The command line is read before any window exists: --help and --version work on a
    // machine without a display, and a mistyped option ends with a clear message.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine cli = CommandLine::parse(arguments);
    switch (cli.action) {
    case CommandLine::Action::version:
        std::printf("Pultara %s\n", PULTARA_VERSION);
        return 0;
    case CommandLine::Action::help:
        std::fputs(CommandLine::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::error:
        std::fprintf(stderr, "pultara: %s\n\"pultara --help\" zeigt alle Optionen.\n", cli.error.toLocal8Bit().constData());
        return CommandLine::kUsageError;
    case CommandLine::Action::run:
        break;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pultara"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pultara"));
    QApplication::setApplicationVersion(QStringLiteral(PULTARA_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Pultara"));
    // The installed desktop entry names the icon and lets the desktop group the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.pultara.Pultara"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pultara.png")));
    // Number and date formats of the program follow English (US); every text it shows is German.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Qt's own dialogs (file dialogs, standard buttons) speak German too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    theme::apply(qapp);

    AppConfig config = AppConfig::load();
    const bool demo = cli.demo;
    if (demo) {
        // The simulated buzzers live on loopback: the program is told it is on their Wi-Fi,
        // and keeps the demo's teams and games apart from the real ones.
        config.wifiSsid = config.buzzerNetwork;
        config.wifiIp = QStringLiteral("127.0.0.1");
        config.configDir = QDir(config.configDir).filePath(QStringLiteral("demo"));
    }
    // Two instances would share the buzzers' port and one would silently take the presses;
    // they would also overwrite each other's preferences.
    QDir().mkpath(config.configDir);
    QLockFile instanceLock(QDir(config.configDir).filePath(QStringLiteral("pultara.lock")));
    // A lock left by a crashed run is known by its dead process; its age says nothing (a quiz
    // night runs for hours).
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock(0)) {
        const QString text = QStringLiteral("Pultara läuft bereits.");
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::warning(nullptr, QStringLiteral("Pultara"), text);
        return 3;
    }
    RealClock clock;
    PreferencesStore prefs(config.preferencesFile());
    QtHttpClient http;
    SettingsService settings(prefs);
    CatalogService catalogs(prefs, clock);
    DalliKlickService dalliKlick(prefs, clock);
    std::unique_ptr<KlingoraApp> root;

    Startup startup{qapp, config, clock, prefs, http, KlingoraApp::Stores{settings, catalogs, dalliKlick}, root,
                    cli.screenshotPath, demo, cli.control};
    auto starting = startup.run();
    const int rc = QApplication::exec();
    root.reset();
    return rc;
}
