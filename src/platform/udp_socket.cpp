/*
 * Wraps a QUdpSocket for the buzzer link. bind opens one IPv4 socket on all local addresses and
 * then sets broadcast and a time-to-live of 1 on its native descriptor. send checks the address
 * text and writes one datagram. On each readyRead every queued datagram is drained and re-emitted
 * with the sender as dotted IPv4 text. Socket errors are forwarded as their error text through
 * socketError.
 */
#include "platform/udp_socket.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

// Keeps our datagrams inside the buzzers' own network segment.
void setUnicastTtl(qintptr descriptor, int ttl) {
#if defined(Q_OS_WIN)
    // The Windows setsockopt takes the option value through a char pointer, so the value is held
    // as a DWORD and cast.
    const DWORD value = static_cast<DWORD>(ttl);
    ::setsockopt(static_cast<SOCKET>(descriptor), IPPROTO_IP, IP_TTL, reinterpret_cast<const char*>(&value),
                 sizeof(value));
#else
    ::setsockopt(static_cast<int>(descriptor), IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
#endif
}

void setBroadcast(qintptr descriptor) {
    const int on = 1;
#if defined(Q_OS_WIN)
    ::setsockopt(static_cast<SOCKET>(descriptor), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                 sizeof(on));
#else
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
#endif
}

} // namespace

QtUdpSocket::QtUdpSocket(QObject* parent) : UdpSocket(parent), _socket(new QUdpSocket(this)) {
    connect(_socket, &QUdpSocket::readyRead, this, &QtUdpSocket::_readPending);
    connect(_socket, &QUdpSocket::errorOccurred, this, [this] { emit socketError(_socket->errorString()); });
}

QtUdpSocket::~QtUdpSocket() = default;

void QtUdpSocket::bind(quint16 port) {
    // ShareAddress is SO_REUSEADDR on Unix; no SO_REUSEPORT, so a second host cannot steal presses.
    if (!_socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw std::runtime_error(_socket->errorString().toStdString());
    // Both options go on the native descriptor, which exists only once bind has succeeded, so they
    // must follow it.
    setBroadcast(_socket->socketDescriptor());
    setUnicastTtl(_socket->socketDescriptor(), 1);
}

qint64 QtUdpSocket::send(const QByteArray& bytes, const QString& ipAddress, quint16 port) {
    QHostAddress address;
    // setAddress also accepts IPv6 text; the protocol check rejects such text with the same
    // invalid_argument as unparsable text.
    if (!address.setAddress(ipAddress) || address.protocol() != QAbstractSocket::IPv4Protocol)
        throw std::invalid_argument(QString(QStringLiteral("Invalid IPv4 address: ") + ipAddress).toStdString());
    return _socket->writeDatagram(bytes, address, port);
}

void QtUdpSocket::close() { _socket->close(); }

void QtUdpSocket::_readPending() {
    // One readyRead can stand for several queued datagrams, so the loop runs until none is left.
    // Otherwise the rest would wait for the next signal.
    while (_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        bool ok = false;
        // Senders with no IPv4 form are skipped. Rebuilding a QHostAddress from the 32-bit number
        // gives plain dotted text such as 192.168.1.20.
        const quint32 v4 = datagram.senderAddress().toIPv4Address(&ok);
        if (!ok)
            continue;
        emit datagramReceived(datagram.data(), QHostAddress(v4).toString());
    }
}
