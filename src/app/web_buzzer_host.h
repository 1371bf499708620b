#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "services/web_buzzer_server.h"

class KlingoraApp;

// When the phone buzzer server runs: switched on in the settings ("Handy-Buzzer", stored as
// "web_buzzer_enabled" / "web_buzzer_port"), by PULTARA_WEB_BUZZER_PORT, or by the demo; and
// only once the network check has found the buzzer Wi-Fi, on that address alone. It also tells
// the phone whose press the game took that it is its turn.
class WebBuzzerHost final : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 8080;
    static inline const QString kEnabledKey = QStringLiteral("web_buzzer_enabled");
    static inline const QString kPortKey = QStringLiteral("web_buzzer_port");

    explicit WebBuzzerHost(KlingoraApp& app, QObject* parent = nullptr);
    ~WebBuzzerHost() override;

    bool enabled() const { return _enabled; }
    quint16 port() const { return _port; }
    // From the settings screen: stored, and the server follows at once.
    void setEnabled(bool on);
    void setPort(quint16 port);
    // The demo: on at the default port (or a free one), not stored.
    void enableForDemo();

    // The running server, else null.
    WebBuzzerServer* server() const { return _server && _server->isRunning() ? _server.get() : nullptr; }
    // Why it does not run while switched on ("" when it runs or is off).
    QString problem() const { return _problem; }

signals:
    void changed();

private:
    void _load();
    void _follow();

    KlingoraApp& _app;
    bool _enabled = false;
    bool _demo = false;
    quint16 _port = kDefaultPort;
    std::unique_ptr<WebBuzzerServer> _server;
    QString _serverAddress;
    QString _problem;
    QString _lastTurn;
};
