#include "app/klingora_app.h"

#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include "services/audio_service.h"
#include "services/buzzer_communication_service.h"
#include "services/settings_service.h"

KlingoraApp::KlingoraApp(const AppConfig& config, Clock& clock, PreferencesStore& prefs, HttpClient& http,
                         Stores stores, AudioPlayerFactory audioPlayers, QObject* parent)
    : QObject(parent)
    , _config(config)
    , _clock(clock)
    , _prefs(prefs)
    , _http(http)
    , _stores(stores)
    , _buzzerLink(std::make_unique<BuzzerCommunicationService>(
          clock, prefs, BuzzerCommunicationService::Options{config.udpPort, config.logDir, {}}))
    , _audio(std::make_unique<AudioService>(audioPlayers ? audioPlayers
                                                         : AudioPlayerFactory([] { return std::make_unique<QtAudioPlayer>(); })))
    , _window(std::make_unique<QMainWindow>()) {
    // The link stays idle until the first successful network check starts it.
    _audio->applySettings(stores.settings);
    _window->setObjectName(QStringLiteral("mainWindow"));
    _window->setWindowTitle(QStringLiteral("Pultara"));
    _window->resize(1280, 800);
    _window->setMinimumSize(800, 560);

    auto* central = new QWidget(_window.get());
    central->setObjectName(QStringLiteral("shell"));
    central->setStyleSheet(QStringLiteral("#shell { background: #F5F5F5; }"));
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("Pultara"), central);
    title->setObjectName(QStringLiteral("shellTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #2B3A8A; font-size: 48px; font-weight: bold;"));
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
    _window->setCentralWidget(central);
}

KlingoraApp::~KlingoraApp() = default;

void KlingoraApp::show() { _window->show(); }
