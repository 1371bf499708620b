#pragma once

#include <memory>

#include <QObject>

#include "platform/app_config.h"
#include "platform/audio_player.h"

class AudioService;
class BuzzerCommunicationService;
class CatalogService;
class DalliKlickService;
class Clock;
class HttpClient;
class PreferencesStore;
class QMainWindow;
class SettingsService;

// The root of the running program: holds the long-lived stores and services (one instance
// each) and the main window. Screens are handed what they need from here; nothing else in
// the program reaches for a global.
class KlingoraApp final : public QObject {
    Q_OBJECT
public:
    // The stores the entry point loaded before the root exists.
    struct Stores {
        SettingsService& settings;
        CatalogService& catalogs;
        DalliKlickService& dalliKlick;
    };

    KlingoraApp(const AppConfig& config, Clock& clock, PreferencesStore& prefs, HttpClient& http, Stores stores,
                AudioPlayerFactory audioPlayers = {}, QObject* parent = nullptr);
    ~KlingoraApp() override;
    Q_DISABLE_COPY_MOVE(KlingoraApp)

    void show();
    QMainWindow* window() const { return _window.get(); }

    const AppConfig& config() const { return _config; }
    Clock& clock() const { return _clock; }
    PreferencesStore& preferences() const { return _prefs; }
    HttpClient& http() const { return _http; }
    SettingsService& settings() const { return _stores.settings; }
    CatalogService& catalogs() const { return _stores.catalogs; }
    DalliKlickService& dalliKlick() const { return _stores.dalliKlick; }
    BuzzerCommunicationService& buzzerLink() const { return *_buzzerLink; }
    AudioService& audio() const { return *_audio; }

private:
    const AppConfig& _config;
    Clock& _clock;
    PreferencesStore& _prefs;
    HttpClient& _http;
    Stores _stores;
    std::unique_ptr<BuzzerCommunicationService> _buzzerLink;
    std::unique_ptr<AudioService> _audio;
    std::unique_ptr<QMainWindow> _window;
};
