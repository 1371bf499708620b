#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/clock.h"
#include "services/buzzer_communication_service.h"

class QHttpServer;
class QWebSocket;

// Phones as buzzers: serves the buzzer page and talks to each phone over a WebSocket. A phone
// that joins with the game PIN becomes a buzzer of the link like any hardware buzzer: its
// messages reach the link as the datagrams a buzzer would send (keep-alive with a virtual MAC,
// press), and the link's commands (50-56) reach the page as the state its button shows.
//
// Messages, JSON text frames of at most 1 KiB:
//   phone -> host  {"type":"join","id":"<16-64 hex>","name":"Team","pin":"1234"}
//                  {"type":"press"}
//                  {"type":"alive","visible":true,"battery":80}   (battery may be null)
//   host -> phone  {"type":"joined","name":"Team","address":"web:02..."}
//                  {"type":"refused","reason":"pin"|"full"|"closed","text":"..."}
//                  {"type":"state","state":"off"|"color"|"ready"|"turn"|"win"|"lose"|"locked"|"blink","color":"#rrggbb"}
//                  {"type":"reaction","ms":423}
// Anything else (malformed JSON, an unknown type, an oversized or binary frame, a message before
// the join) closes that connection with a log line. Presses are rate-limited per phone.
class WebBuzzerServer final : public QObject, public BuzzerTransport {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::LocalHost; // the buzzer Wi-Fi address, never Any
        quint16 port = 8080;
        int maxPhones = 64;
        qint64 holdSeatMs = 120'000;  // a disconnected phone keeps its buzzer this long
        int keepAliveMs = 2000;       // how often the link hears from each phone
        double pressesPerSecond = 4;  // sustained; a burst of kPressBurst is allowed
    };
    static constexpr int kMaxFrameBytes = 1024;
    static constexpr int kPressBurst = 3;
    static constexpr const char* kAddressPrefix = "web:";

    enum class LinkState { connected, background, disconnected };
    static QString linkStateText(LinkState state); // "verbunden", "im Hintergrund", "getrennt"

    WebBuzzerServer(Clock& clock, BuzzerCommunicationService& link, Options options, QObject* parent = nullptr);
    ~WebBuzzerServer() override;
    Q_DISABLE_COPY_MOVE(WebBuzzerServer)

    // Listens on the configured address and port with a new 4-digit PIN. False (with the
    // reason) when the port cannot be had.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const { return _running; }
    QString pin() const { return _pin; }
    quint16 port() const { return _port; }
    // "http://192.168.4.2:8080/" — what the QR code holds.
    QUrl pageUrl() const;
    int phoneCount() const { return int(_phones.size()); }
    std::optional<LinkState> linkState(const QString& address) const;

    // BuzzerTransport
    bool owns(const QString& address) const override;
    void send(const QString& address, const QByteArray& bytes) override;

    // The engine chose this phone's press: it shows "Du bist dran!" at once, until its verdict
    // or until the engine moves on (endTurn).
    void tellTurn(const QString& address);
    void endTurn(const QString& address);

    // One text message as it arrived on a connection (public for the fuzz target). Returns
    // false when the connection was closed for it.
    bool handleMessage(QWebSocket* socket, const QString& text);

    static bool isPhoneAddress(const QString& address) { return address.startsWith(QLatin1String(kAddressPrefix)); }

signals:
    // A phone joined, left, came back or changed its link state.
    void changed();

private:
    struct Phone {
        QString id;
        QString address;
        QByteArray mac; // 6 bytes, locally administered
        QString name;
        QPointer<QWebSocket> socket;
        LinkState state = LinkState::connected;
        qint64 disconnectedAtMs = 0;
        std::optional<int> battery;
        QString led = QStringLiteral("off"); // what a hardware buzzer's LED would show
        bool turn = false;                   // shown instead while the engine waits for its answer
        QString color = QStringLiteral("#3949ab");
        double pressTokens = kPressBurst;
        qint64 tokensAtMs = 0;
        qint64 floodLoggedAtMs = -1'000'000;
        std::optional<qint64> reactionMs; // of the round's press, told when the round ends
    };

    void _onNewConnection();
    void _onDisconnected(QWebSocket* socket);
    void _refuse(QWebSocket* socket, const char* reason, const QString& text);
    void _close(QWebSocket* socket, const QString& why);
    bool _join(QWebSocket* socket, const QJsonObject& message);
    void _press(Phone& phone);
    void _keepAlive(Phone& phone);
    void _tick();
    void _sendState(Phone& phone);
    void _sendJson(QWebSocket* socket, const QJsonObject& message);
    Phone* _phoneOf(QWebSocket* socket);
    QString _uniqueName(const QString& wanted) const;
    static QString _cleanName(const QString& text);
    static QString _escaped(const QString& text);
    void _log(const QString& line) const;

    Clock& _clock;
    BuzzerCommunicationService& _link;
    Options _options;
    std::unique_ptr<QHttpServer> _http;
    QByteArray _page;
    bool _running = false;
    quint16 _port = 0;
    QString _pin;
    std::optional<Clock::TimerId> _tickTimer;
    QHash<QString, std::shared_ptr<Phone>> _phones;         // by the phone's id
    QHash<QString, std::shared_ptr<Phone>> _byAddress;      // by "web:..." address
    QHash<QWebSocket*, QString> _connections;               // open sockets -> phone id ("" before the join)
    std::vector<std::unique_ptr<QWebSocket>> _sockets;      // owned
};
