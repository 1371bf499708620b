#pragma once

#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QObject>
#include <QString>

// The buzzer link's datagram socket. The real one is a QUdpSocket; tests put a recording fake
// in its place to check timing on the manual clock.
class UdpSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UdpSocket() override = default;

    // Binds to every local IPv4 address on `port` with broadcast on, address reuse allowed,
    // port reuse off and a time-to-live of 1. Throws std::runtime_error on failure.
    virtual void bind(quint16 port) = 0;
    // Sends one datagram; returns the bytes sent or a negative value. Throws
    // std::invalid_argument for an address text that is not an IPv4 address.
    virtual qint64 send(const QByteArray& bytes, const QString& ipAddress, quint16 port) = 0;
    virtual void close() = 0;

signals:
    // One datagram with the sender's dotted IPv4 address.
    void datagramReceived(const QByteArray& bytes, const QString& senderIp);
    void socketError(const QString& error);
};

using UdpSocketFactory = std::function<std::unique_ptr<UdpSocket>()>;

class QtUdpSocket final : public UdpSocket {
    Q_OBJECT
public:
    explicit QtUdpSocket(QObject* parent = nullptr);
    ~QtUdpSocket() override;

    void bind(quint16 port) override;
    qint64 send(const QByteArray& bytes, const QString& ipAddress, quint16 port) override;
    void close() override;

private:
    void _readPending();

    class QUdpSocket* _socket;
};
