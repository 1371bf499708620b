/*
 * Stands in for the network: `send` checks that the address text parses, then appends the bytes,
 * target and the clock's current time to a list the test owns, and `deliver` emits a datagram as
 * if it had arrived. A non-empty bind error makes `bind` throw it. Clock and list are held by
 * reference and must outlive the socket.
 */
#pragma once

#include <stdexcept>

#include <QHostAddress>
#include <QList>

#include "platform/clock.h"
#include "platform/udp_socket.h"

// Records every datagram the link sends, with the (manual) clock's time, and lets a test
// inject received datagrams.
struct SentDatagram {
    qint64 atMs;
    QByteArray bytes;
    QString ip;
    quint16 port;
};

class FakeUdpSocket final : public UdpSocket {
    Q_OBJECT
public:
    FakeUdpSocket(Clock& clock, QList<SentDatagram>& log, QString bindError = {})
        : _clock(clock), _log(log), _bindError(std::move(bindError)) {}

    void bind(quint16) override {
        if (!_bindError.isEmpty())
            throw std::runtime_error(_bindError.toStdString());
    }
    qint64 send(const QByteArray& bytes, const QString& ip, quint16 port) override {
        QHostAddress address;
        if (!address.setAddress(ip))
            throw std::invalid_argument("Invalid IPv4 address: " + ip.toStdString());
        _log.append(SentDatagram{_clock.msSinceEpoch(), bytes, ip, port});
        return bytes.size();
    }
    void close() override {}
    void deliver(const QByteArray& bytes, const QString& ip) { emit datagramReceived(bytes, ip); }

private:
    Clock& _clock;
    QList<SentDatagram>& _log;
    QString _bindError;
};
