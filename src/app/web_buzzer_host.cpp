/*
 * Keeps one phone-buzzer server running only while the feature is on and the game reports a
 * network address, and rebuilds it when that address or the port changes. The constructor loads
 * the setting, then on each game change reruns _follow and moves the turn notice from the previous
 * active buzzer's address to the new one. setEnabled and setPort store their value without waiting
 * and call _follow; enableForDemo switches on without storing. _follow emits changed only when the
 * problem text or the running state differs, and forwards the server's own changed signal.
 */
#include "app/web_buzzer_host.h"

#include <QDebug>
#include <QHostAddress>
#include <QVariant>

#include "app/klingora_app.h"
#include "platform/preferences_store.h"
#include "providers/game_provider.h"

// _load runs before the connection, so the first game change already sees the loaded _enabled and
// _port.
WebBuzzerHost::WebBuzzerHost(KlingoraApp& app, QObject* parent) : QObject(parent), _app(app) {
    _load();
    GameProvider& game = _app.game();
    connect(&game, &GameProvider::changed, this, [this] {
        // _follow runs first so that server() below reflects the address in this change; when the
        // server was just dropped, no turn message is sent.
        _follow();
        // The phone whose press the game took shows "Du bist dran!" at once.
        WebBuzzerServer* server = this->server();
        const BuzzerPtr active = _app.game().activeBuzzer;
        const QString address = active && active->ipAddress ? *active->ipAddress : QString();
        // Messages go out only when the address changes, so repeated game changes with the same
        // active buzzer send nothing; _lastTurn is updated below even without a server.
        if (server && address != _lastTurn) {
            // Addresses for which isPhoneAddress is false get neither endTurn nor tellTurn.
            if (WebBuzzerServer::isPhoneAddress(_lastTurn))
                server->endTurn(_lastTurn);
            if (WebBuzzerServer::isPhoneAddress(address))
                server->tellTurn(address);
        }
        _lastTurn = address;
    });
}

WebBuzzerHost::~WebBuzzerHost() = default;

void WebBuzzerHost::_load() {
    const AppConfig& config = _app.config();
    PreferencesStore& prefs = _app.preferences();
    // A port from the config wins over the preferences: it switches the server on and both stored
    // keys are ignored.
    if (config.webBuzzerPort) {
        _enabled = true;
        _port = *config.webBuzzerPort;
    } else {
        _enabled = prefs.getBool(kEnabledKey).value_or(false);
        const int stored = prefs.getInt(kPortKey).value_or(kDefaultPort);
        // A stored port outside 1..65535, e.g. 0 or 70000, falls back to kDefaultPort instead of
        // being truncated to quint16.
        _port = stored > 0 && stored <= 65535 ? quint16(stored) : kDefaultPort;
    }
    // Starts the server at once if the game already knows its network address.
    _follow();
}

namespace {

// Nobody waits for these saves; a failure is logged instead of vanishing.
QCoro::Task<> store(PreferencesStore* prefs, QString key, QVariant value) {
    try {
        // The QVariant's type picks the setter: setEnabled passes a bool, setPort an int.
        if (value.typeId() == QMetaType::Bool)
            co_await prefs->setBool(key, value.toBool());
        else
            co_await prefs->setInt(key, value.toInt());
    } catch (const std::exception& e) {
        qWarning().noquote() << "[WebBuzzer] Setting not saved:" << e.what();
    }
}

} // namespace

void WebBuzzerHost::setEnabled(bool on) {
    _enabled = on;
    // The returned task is not kept; the store coroutine logs its own failures.
    store(&_app.preferences(), kEnabledKey, QVariant(on));
    _follow();
}

void WebBuzzerHost::setPort(quint16 port) {
    // Same port: nothing is stored and a running server is not restarted.
    if (port == _port)
        return;
    _port = port;
    store(&_app.preferences(), kPortKey, QVariant(int(port)));
    // With _server empty, _follow takes its rebuild branch even when the address is unchanged.
    _server.reset(); // restarts on the new port
    _follow();
}

void WebBuzzerHost::enableForDemo() {
    // _demo only allows _follow's retry on port 0; nothing is stored, so the saved settings stay
    // as they are.
    _demo = true;
    _enabled = true;
    _follow();
}

void WebBuzzerHost::_follow() {
    GameProvider& game = _app.game();
    // Without a network connection the address is empty, which stops the server below.
    const QString address = game.isNetworkConnected ? game.networkIp.value_or(QString()) : QString();
    const QString before = _problem;
    // before and wasRunning let the end of the method emit changed once, and only for a visible
    // change.
    const bool wasRunning = server() != nullptr;
    if (!_enabled) {
        _server.reset();
        _problem.clear();
    } else if (address.isEmpty() || QHostAddress(address).isNull()) {
        // Never on every interface by accident: only on the buzzer Wi-Fi's own address.
        _server.reset();
        _problem = QStringLiteral("Handy-Buzzer warten auf das Buzzer-WLAN.");
    } else if (!_server || address != _serverAddress) {
        WebBuzzerServer::Options options;
        options.address = QHostAddress(address);
        options.port = _port;
        _server = std::make_unique<WebBuzzerServer>(_app.clock(), _app.buzzerLink(), options);
        QString error;
        bool started = _server->start(&error);
        // Port 0 lets the system pick a free port; this retry happens only in the demo.
        if (!started && _demo) {
            // The demo takes any free port when the usual one is taken.
            options.port = 0;
            _server = std::make_unique<WebBuzzerServer>(_app.clock(), _app.buzzerLink(), options);
            started = _server->start(&error);
        }
        // The address is recorded even on failure; because _server is then reset, the next _follow
        // still retries through !_server.
        _serverAddress = address;
        _problem = started ? QString() : QStringLiteral("Handy-Buzzer: ") + error;
        // The connection is made on the new server object; the replaced one was destroyed by the
        // assignment, and its connections with it.
        if (started)
            connect(_server.get(), &WebBuzzerServer::changed, this, &WebBuzzerHost::changed);
        else
            _server.reset();
    }
    // Example: switched on, then the network appears and the server starts: problem goes from the
    // waiting text to "" and running from false to true, giving one changed emission.
    if (before != _problem || wasRunning != (server() != nullptr))
        emit changed();
}
