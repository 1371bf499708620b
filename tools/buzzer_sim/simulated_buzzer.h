#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

// A stand-in for one hardware buzzer on its own loopback address. It speaks the buzzer
// datagrams byte by byte from the protocol tables (on purpose not through the program's own
// protocol code, so that it checks the host instead of agreeing with it).
class SimulatedBuzzer final : public QObject {
    Q_OBJECT
public:
    // What the buzzer's LED shows, from the last commands it received.
    enum class Led { Off, Color, Ready, Win, Lose, Deactivated, Identify };

    struct Received {
        qint64 atMs; // monotonic milliseconds
        QByteArray bytes;
    };

    // `address` and `host` must be loopback addresses; anything else is refused.
    SimulatedBuzzer(int number, QHostAddress address, quint16 port, QHostAddress host, quint16 hostPort,
                    QObject* parent = nullptr);

    bool open(QString* error = nullptr);

    int number() const { return _number; }
    QString ip() const { return _address.toString(); }
    QString mac() const;
    const QByteArray& macBytes() const { return _mac; }
    int battery() const { return _battery; }
    void setBattery(int percent) { _battery = percent; }

    // Datagrams this buzzer sends: a keep-alive (type 100, MAC, battery) and a press (101, MAC).
    void sendKeepAlive();
    void press();
    void sendRaw(const QByteArray& bytes);

    // Keep-alives every `periodMs` until stopped (a switched-off or out-of-range buzzer).
    void startKeepAlive(int periodMs);
    void stopKeepAlive();

    Led led() const { return _led; }
    QString ledText() const;
    std::optional<std::array<int, 3>> color() const { return _color; }
    const QList<Received>& received() const { return _received; }
    QList<int> receivedCommands() const; // first byte of each received datagram
    void clearReceived() { _received.clear(); }

    static bool isLoopback(const QHostAddress& address);

signals:
    void commandReceived(int number, const QByteArray& bytes);

private:
    void _read();
    void _apply(const QByteArray& bytes);

    int _number;
    QHostAddress _address;
    quint16 _port;
    QHostAddress _host;
    quint16 _hostPort;
    QByteArray _mac;
    int _battery;
    QUdpSocket _socket;
    QTimer _keepAlive;
    Led _led = Led::Off;
    std::optional<std::array<int, 3>> _color;
    QList<Received> _received;
};
