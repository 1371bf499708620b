#pragma once

#include <memory>

#include <QObject>

#include "platform/app_config.h"
#include "platform/audio_player.h"
#include "platform/udp_socket.h"
#include "platform/url_opener.h"
#include "platform/wifi_info.h"
#include "utils/file_dialogs.h"

class ApiService;
class AudienceWindow;
class AudioService;
class BuzzerCommunicationService;
class WebBuzzerHost;
class CatalogService;
class Clock;
class DalliKlickService;
class GameProvider;
class HttpClient;
class Navigator;
class NetworkService;
class PreferencesStore;
class QMainWindow;
class RoomView;
class SettingsService;
class UpdateService;
class UrlOpener;
class WifiInfo;

// The root of the running program: holds the long-lived stores and services (one instance
// each), the window with its page stack and the named routes. Screens are handed this root
// and take what they need from it; nothing reaches for a global.
class KlingoraApp final : public QObject {
    Q_OBJECT
public:
    // The stores the entry point loaded before the root exists.
    struct Stores {
        SettingsService& settings;
        CatalogService& catalogs;
        DalliKlickService& dalliKlick;
    };
    // Adapters to the outside world; anything left empty gets the real one.
    struct Platform {
        AudioPlayerFactory audioPlayers;
        std::unique_ptr<WifiInfo> wifi;
        std::unique_ptr<UrlOpener> urls;
        UdpSocketFactory sockets;
        std::unique_ptr<FileDialogs> files;
    };

    KlingoraApp(const AppConfig& config, Clock& clock, PreferencesStore& prefs, HttpClient& http, Stores stores,
                Platform platform = {}, QObject* parent = nullptr);
    ~KlingoraApp() override;
    Q_DISABLE_COPY_MOVE(KlingoraApp)

    void show();
    QMainWindow* window() const { return _window.get(); }
    Navigator& navigator() const { return *_navigator; }

    const AppConfig& config() const { return _config; }
    Clock& clock() const { return _clock; }
    PreferencesStore& preferences() const { return _prefs; }
    HttpClient& http() const { return _http; }
    SettingsService& settings() const { return _stores.settings; }
    CatalogService& catalogs() const { return _stores.catalogs; }
    DalliKlickService& dalliKlick() const { return _stores.dalliKlick; }
    BuzzerCommunicationService& buzzerLink() const { return *_buzzerLink; }
    AudioService& audio() const { return *_audio; }
    NetworkService& network() const { return *_network; }
    UrlOpener& urls() const { return *_urls; }
    ApiService& api() const { return *_api; }
    UpdateService& updates() const { return *_updates; }
    FileDialogs& files() const { return *_files; }
    // Makes an audio player of the kind the program uses (the editor's preview has its own).
    std::unique_ptr<AudioPlayer> makeAudioPlayer() const { return _audioPlayers(); }
    // Created the first time a screen asks for it.
    GameProvider& game();
    // What the room may see, and the window that shows it (created when first opened).
    RoomView& room() const { return *_room; }
    AudienceWindow& audience();
    // The audience window when it has been opened, else null.
    AudienceWindow* audienceIfCreated() const { return _audience.get(); }

    // The phone buzzers (created with the game).
    WebBuzzerHost& webBuzzers();

    // Opens the game-mode choice (home, game screen and results offer the same dialog).
    void showGameModeDialog(QWidget* parent);

private:
    void _registerRoutes();

    const AppConfig& _config;
    Clock& _clock;
    PreferencesStore& _prefs;
    HttpClient& _http;
    Stores _stores;
    std::unique_ptr<BuzzerCommunicationService> _buzzerLink;
    std::unique_ptr<AudioService> _audio;
    AudioPlayerFactory _audioPlayers;
    std::unique_ptr<WifiInfo> _wifi;
    std::unique_ptr<NetworkService> _network;
    std::unique_ptr<UrlOpener> _urls;
    std::unique_ptr<FileDialogs> _files;
    std::unique_ptr<ApiService> _api;
    std::unique_ptr<UpdateService> _updates;
    std::unique_ptr<RoomView> _room;
    std::unique_ptr<GameProvider> _game;
    std::unique_ptr<AudienceWindow> _audience;
    std::unique_ptr<WebBuzzerHost> _webBuzzers;
    std::unique_ptr<QMainWindow> _window;
    Navigator* _navigator = nullptr;
};
