/*
 * Builds and tears down the program's root: the constructor wires the services from the given
 * config, clock, preferences and HTTP client, fills each empty platform adapter with a default,
 * then builds the main window around a Navigator page stack with the AppShell as its root and the
 * named routes registered. The game provider, the audience window and the phone buzzer host are
 * created lazily on first access and are released in a fixed order in the destructor. Screens get
 * the root by reference and reach every service through its accessors.
 */
#include "app/klingora_app.h"

#include "app/web_buzzer_host.h"

#include <QMainWindow>
#include <QShortcut>

#include "app/app_shell.h"
#include "app/navigator.h"
#include "platform/url_opener.h"
#include "platform/wifi_info.h"
#include "providers/game_provider.h"
#include "providers/room_view.h"
#include "screens/audience_window.h"
#include "screens/ai_catalog_screen.h"
#include "screens/catalog_library_screen.h"
#include "screens/dalli_klick_game_screen.h"
#include "screens/dalli_klick_screen.h"
#include "screens/game_mode_dialog.h"
#include "screens/ota_screen.h"
#include "screens/questions_screen.h"
#include "screens/settings_screen.h"
#include "screens/stats_screen.h"
#include "services/api_service.h"
#include "services/audio_service.h"
#include "services/buzzer_communication_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"
#include "services/update_service.h"

// Members are built in header declaration order, so _network can dereference _wifi, which is
// declared before it; platform.audioPlayers is read twice without being moved, so the audio
// service and makeAudioPlayer get the same injected factory or both fall back to an SDL player.
KlingoraApp::KlingoraApp(const AppConfig& config, Clock& clock, PreferencesStore& prefs, HttpClient& http,
                         Stores stores, Platform platform, QObject* parent)
    : QObject(parent)
    , _config(config)
    , _clock(clock)
    , _prefs(prefs)
    , _http(http)
    , _stores(stores)
    , _buzzerLink(std::make_unique<BuzzerCommunicationService>(
          clock, prefs, BuzzerCommunicationService::Options{config.udpPort, config.logDir, platform.sockets}))
    , _audio(std::make_unique<AudioService>(platform.audioPlayers
                                                ? platform.audioPlayers
                                                : AudioPlayerFactory([] { return std::make_unique<SdlAudioPlayer>(); })))
    , _audioPlayers(platform.audioPlayers ? platform.audioPlayers
                                          : AudioPlayerFactory([] { return std::make_unique<SdlAudioPlayer>(); }))
    , _wifi(platform.wifi ? std::move(platform.wifi) : createWifiInfo(config))
    , _network(std::make_unique<NetworkService>(*_wifi, config.buzzerNetwork))
    , _urls(platform.urls ? std::move(platform.urls) : std::make_unique<SystemUrlOpener>())
    , _files(platform.files ? std::move(platform.files) : std::make_unique<QtFileDialogs>())
    , _api(std::make_unique<ApiService>(http, prefs, QUrl(config.apiServer)))
    , _updates(std::make_unique<UpdateService>(http, QUrl(config.webServer), QStringLiteral(PULTARA_VERSION)))
    , _room(std::make_unique<RoomView>())
    , _window(std::make_unique<QMainWindow>()) {
    // The link stays idle until the first successful network check starts it.
    _audio->applySettings(stores.settings);

    _window->setObjectName(QStringLiteral("mainWindow"));
    _window->setWindowTitle(QStringLiteral("Pultara"));
    _window->resize(1280, 800);
    _window->setMinimumSize(900, 600);
    // After setCentralWidget the window owns the navigator as a Qt child, so _navigator is a
    // non-owning pointer that dies with _window.
    _navigator = new Navigator(_window.get());
    _window->setCentralWidget(_navigator);
    // Routes are registered before the root is set, so the AppShell can open any named page from
    // the start.
    _registerRoutes();
    _navigator->setRoot(new AppShell(*this, _navigator));
    // F11 from any window of the program: the audience window's fullscreen (opening it first).
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), _window.get());
    fullScreen->setObjectName(QStringLiteral("audienceFullScreen"));
    fullScreen->setContext(Qt::ApplicationShortcut);
    // audience() creates the audience window on the first F11 if no screen has opened it yet.
    connect(fullScreen, &QShortcut::activated, this, [this] { audience().toggleFullScreen(); });
}

// Created on first call and kept for the rest of the program; audienceIfCreated reads the same
// pointer without creating it.
AudienceWindow& KlingoraApp::audience() {
    if (!_audience)
        _audience = std::make_unique<AudienceWindow>(*this);
    return *_audience;
}

// Without the explicit resets, members would die in reverse declaration order with the window
// first; here the phone buzzers and audience window go before the window, the game is disposed and
// dropped after it, and the remaining services then fall in reverse declaration order, ending with
// _buzzerLink.
KlingoraApp::~KlingoraApp() {
    // The phone buzzers talk to the link and follow the engine: they close first.
    _webBuzzers.reset();
    // The audience window reads the engine and the room: it goes before both.
    _audience.reset();
    // The engine goes first: its screens and its subscriptions refer to it.
    _window.reset();
    // The game may never have been created, for example when no screen asked for it.
    if (_game)
        _game->dispose();
    _game.reset();
}

// The provider holds references to the audio, link, settings, network, preferences and clock, all
// of which outlive it because the destructor drops the game before those members are destroyed.
GameProvider& KlingoraApp::game() {
    if (!_game)
        _game = std::make_unique<GameProvider>(
            GameProvider::Services{*_audio, *_buzzerLink, _stores.settings, *_network, _prefs, _clock});
    return *_game;
}

WebBuzzerHost& KlingoraApp::webBuzzers() {
    if (!_webBuzzers)
        _webBuzzers = std::make_unique<WebBuzzerHost>(*this);
    return *_webBuzzers;
}

void KlingoraApp::show() { _window->show(); }

void KlingoraApp::showGameModeDialog(QWidget* parent) { openGameModeDialog(*this, parent); }

// Each factory builds a new screen on every push; the Navigator adds it to its stack and deletes
// it when it is popped.
void KlingoraApp::_registerRoutes() {
    _navigator->addRoute(QStringLiteral("/questions"), [this] { return new QuestionsScreen(*this); });
    _navigator->addRoute(QStringLiteral("/settings"), [this] { return new SettingsScreen(*this); });
    _navigator->addRoute(QStringLiteral("/stats"), [this] { return new StatsScreen(*this); });
    _navigator->addRoute(QStringLiteral("/library"),
                         [this] { return new CatalogLibraryScreen(*this, CatalogLibraryMode::questions); });
    // Opened by the image catalog screen.
    _navigator->addRoute(QStringLiteral("/dalli-library"),
                         [this] { return new CatalogLibraryScreen(*this, CatalogLibraryMode::dalliKlick); });
    _navigator->addRoute(QStringLiteral("/ai"), [this] { return new AiCatalogScreen(*this); });
    _navigator->addRoute(QStringLiteral("/dalli"), [this] { return new DalliKlickCatalogScreen(*this); });
    // The home screen opens it only with a loaded image catalog that has pictures.
    _navigator->addRoute(QStringLiteral("/dalli-game"), [this] { return new DalliKlickGameScreen(*this, game().dalliKlickCatalog); });
    _navigator->addRoute(QStringLiteral("/ota"), [this] { return new OtaScreen(*this); });
}
