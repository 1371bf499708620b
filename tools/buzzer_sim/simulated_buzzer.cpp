/*
 * Simulates one buzzer over UDP on loopback. open() binds the socket; after that, sendKeepAlive(),
 * press() and sendRaw() send datagrams to the host address. Incoming datagrams are drained by
 * _read(), timestamped into the received list, applied to the LED state by _apply() and then
 * announced through commandReceived. Once the keep-alive timer is started, it calls
 * sendKeepAlive() every period. The MAC is fixed at construction, and the battery level changes
 * only through setBattery().
 */
#include "simulated_buzzer.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>

namespace {

// Wire values of the buzzer protocol, spelled out here independently of the program.
constexpr std::uint8_t kTypeBroadcast = 100;
constexpr std::uint8_t kTypeButtonPressed = 101;

// The function-local timer starts on the first call, so only differences between atMs values carry
// meaning.
qint64 monotonicMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

// Takes the top octet of the IPv4 form. An address without an IPv4 form fails the conversion and
// counts as not loopback. Any 127.x.y.z passes.
bool SimulatedBuzzer::isLoopback(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && (v4 >> 24) == 127;
}

// The battery level is derived from the number. Buzzer 3 gives 100 − 21 = 79, and buzzer 10 gives
// 100 − 70 % 60 = 90, so non-negative numbers give values from 41 to 100.
SimulatedBuzzer::SimulatedBuzzer(int number, QHostAddress address, quint16 port, QHostAddress host, quint16 hostPort,
                                 QObject* parent)
    : QObject(parent)
    , _number(number)
    , _address(std::move(address))
    , _port(port)
    , _host(std::move(host))
    , _hostPort(hostPort)
    , _battery(100 - (number * 7) % 60) {
    // A stable, locally administered MAC per buzzer number: 02:50:55:00:hi:lo.
    _mac = QByteArray::fromHex("025055000000");
    // Only the low 16 bits of the number go into the MAC. Buzzer 300 (0x012C) becomes
    // 02:50:55:00:01:2C, and numbers 65536 apart share a MAC.
    _mac[4] = static_cast<char>((number >> 8) & 0xFF);
    _mac[5] = static_cast<char>(number & 0xFF);
    connect(&_socket, &QUdpSocket::readyRead, this, &SimulatedBuzzer::_read);
    connect(&_keepAlive, &QTimer::timeout, this, &SimulatedBuzzer::sendKeepAlive);
}

// Both addresses are checked before binding, so a refused configuration never opens a socket.
// ShareAddress with the reuse hint lets several sockets bind the same port.
bool SimulatedBuzzer::open(QString* error) {
    if (!isLoopback(_address) || !isLoopback(_host)) {
        if (error)
            *error = QStringLiteral("only loopback addresses (127.0.0.0/8) are allowed");
        return false;
    }
    if (!_socket.bind(_address, _port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        if (error)
            *error = _socket.errorString();
        return false;
    }
    return true;
}

QString SimulatedBuzzer::mac() const { return QString::fromLatin1(_mac.toHex(':').toUpper()); }

void SimulatedBuzzer::sendRaw(const QByteArray& bytes) {
    // The host is re-checked on every send. A non-loopback host drops the datagram silently, and
    // the caller gets no error.
    if (!isLoopback(_host))
        return;
    _socket.writeDatagram(bytes, _host, _hostPort);
}

void SimulatedBuzzer::sendKeepAlive() {
    // The datagram is eight bytes: the type, six MAC bytes, then the battery level cast to one
    // byte. A value outside 0..255 set through setBattery() keeps only its low byte.
    QByteArray bytes;
    bytes.append(static_cast<char>(kTypeBroadcast));
    bytes.append(_mac);
    bytes.append(static_cast<char>(_battery));
    sendRaw(bytes);
}

void SimulatedBuzzer::press() {
    QByteArray bytes;
    bytes.append(static_cast<char>(kTypeButtonPressed));
    bytes.append(_mac);
    sendRaw(bytes);
}

void SimulatedBuzzer::startKeepAlive(int periodMs) {
    // One keep-alive goes out at once, so the host sees the buzzer without waiting a full period.
    // start() restarts the timer if it is already running.
    _keepAlive.start(periodMs);
    sendKeepAlive();
}

void SimulatedBuzzer::stopKeepAlive() { _keepAlive.stop(); }

// An empty datagram is listed as -1, a value no real first byte can take.
QList<int> SimulatedBuzzer::receivedCommands() const {
    QList<int> out;
    for (const Received& r : _received)
        out.append(r.bytes.isEmpty() ? -1 : static_cast<std::uint8_t>(r.bytes.at(0)));
    return out;
}

QString SimulatedBuzzer::ledText() const {
    switch (_led) {
    case Led::Off:
        return QStringLiteral("aus");
    case Led::Color:
        return _color ? QStringLiteral("Farbe %1,%2,%3").arg((*_color)[0]).arg((*_color)[1]).arg((*_color)[2])
                      : QStringLiteral("Farbe");
    case Led::Ready:
        return QStringLiteral("bereit");
    case Led::Win:
        return QStringLiteral("grün (richtig)");
    case Led::Lose:
        return QStringLiteral("rot (falsch)");
    case Led::Deactivated:
        return QStringLiteral("gesperrt");
    case Led::Identify:
        return QStringLiteral("blinkt");
    }
    return {};
}

void SimulatedBuzzer::_read() {
    // Every pending datagram is drained in one go, because one readyRead can cover several. Each
    // datagram is recorded and applied before the signal, so a slot already sees the new LED
    // state.
    while (_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket.receiveDatagram();
        if (!datagram.isValid())
            continue;
        _received.append(Received{monotonicMs(), datagram.data()});
        _apply(datagram.data());
        emit commandReceived(_number, datagram.data());
    }
}

void SimulatedBuzzer::_apply(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    switch (static_cast<std::uint8_t>(bytes.at(0))) {
    // Ready does not override a locked, winning or losing LED. Those states change only through
    // reset (51) or another explicit state or colour command.
    case 50: // ready
        if (_led != Led::Deactivated && _led != Led::Win && _led != Led::Lose)
            _led = Led::Ready;
        break;
    case 51: // reset
        _led = Led::Ready;
        break;
    case 52: // win
        _led = Led::Win;
        break;
    case 53: // lose
        _led = Led::Lose;
        break;
    case 54: // first: identify blink
        _led = Led::Identify;
        break;
    case 55: // last: out for this question
        _led = Led::Deactivated;
        break;
    case 56: // colour
        // A colour command shorter than four bytes is ignored entirely, leaving the LED and colour
        // unchanged. The stored colour stays after later commands move the LED to another state.
        if (bytes.size() >= 4) {
            _color = std::array<int, 3>{static_cast<std::uint8_t>(bytes.at(1)), static_cast<std::uint8_t>(bytes.at(2)),
                                        static_cast<std::uint8_t>(bytes.at(3))};
            _led = Led::Color;
        }
        break;
    // Unknown types change nothing here but still appear in the received list.
    default:
        break;
    }
}
