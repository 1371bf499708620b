/*
 * Lets phones act as buzzers through a browser page served on the buzzer Wi-Fi address. start
 * serves the page and a WebSocket route. Each socket must come from the page's own origin and join
 * with the four-digit PIN before any other message is accepted. A joined phone becomes a Phone,
 * keyed both by its browser id and by an address derived from that id. Its presses and keep-alives
 * go to the BuzzerCommunicationService as datagrams, while host commands arriving through send
 * become a LED state that is pushed to the page as JSON. A periodic tick keeps live phones
 * registered and ends the seats of phones that have been gone too long.
 */
#include "services/web_buzzer_server.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebSocket>

#include "models/buzzer_protocol.h"

namespace {

// The mask keeps the low byte, so a negative char such as -1 becomes "ff".
QString hex2(int v) { return QStringLiteral("%1").arg(v & 0xff, 2, 16, QLatin1Char('0')); }

} // namespace

QString WebBuzzerServer::linkStateText(LinkState state) {
    switch (state) {
    case LinkState::connected:
        return QStringLiteral("verbunden");
    case LinkState::background:
        return QStringLiteral("im Hintergrund");
    case LinkState::disconnected:
        return QStringLiteral("getrennt");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

WebBuzzerServer::WebBuzzerServer(Clock& clock, BuzzerCommunicationService& link, Options options, QObject* parent)
    : QObject(parent), _clock(clock), _link(link), _options(std::move(options)) {
    // The page is read from the resources once. If it cannot be opened, _page stays empty and "/"
    // serves an empty body.
    QFile page(QStringLiteral(":/web/buzzer.html"));
    if (page.open(QIODevice::ReadOnly))
        _page = page.readAll();
    // Registers this server with the link as a transport; the destructor removes it again after
    // stop.
    _link.addTransport(this);
    // Each phone's own reaction time, told when its round is over.
    connect(&_link, &BuzzerCommunicationService::pressArrived, this, [this](const BuzzerPtr& buzzer, qint64 arrivalMicros) {
        if (!buzzer || !buzzer->ipAddress)
            return;
        const auto phone = _byAddress.value(*buzzer->ipAddress);
        // One reaction time is kept per round: only when none is pending and the press arrived
        // after arming. Microseconds become milliseconds by integer division, so an arrival
        // 1,234,567 µs after arming gives 1234 ms. It is cleared when sent at the round's end.
        if (phone && !phone->reactionMs && _link.armedAtMicros > 0 && arrivalMicros >= _link.armedAtMicros)
            phone->reactionMs = (arrivalMicros - _link.armedAtMicros) / 1000;
    });
}

WebBuzzerServer::~WebBuzzerServer() {
    stop();
    _link.removeTransport(this);
}

bool WebBuzzerServer::start(QString* error) {
    if (_running)
        return true;
    // The page URL and the origin check are both built from this address, so a null or wildcard
    // address is refused.
    if (_options.address.isNull() || _options.address == QHostAddress::Any || _options.address == QHostAddress::AnyIPv4
        || _options.address == QHostAddress::AnyIPv6) {
        if (error)
            *error = QStringLiteral("Keine Adresse im Buzzer-WLAN");
        return false;
    }
    _http = std::make_unique<QHttpServer>();
    // The route captures a copy of the page rather than reading _page on each request.
    const QByteArray page = _page;
    _http->route(QStringLiteral("/"), [this, page](const QHttpServerRequest&) {
        QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), page);
        response.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
        response.addHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
        // The page needs nothing from elsewhere: only its own inline code and its own socket.
        const QByteArray socket = "ws://" + pageUrl().authority().toUtf8();
        response.addHeader(QByteArrayLiteral("Content-Security-Policy"),
                           "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; connect-src "
                               + socket + "; base-uri 'none'; form-action 'none'");
        return response;
    });
    // The buzzer connection: the server upgrades a request only when a route takes it, and
    // nothing must be written for it before the handshake.
    _http->route(QStringLiteral("/ws"), [](const QHttpServerRequest&, QHttpServerResponder&&) {});
    connect(_http.get(), &QAbstractHttpServer::newWebSocketConnection, this, &WebBuzzerServer::_onNewConnection);
    // listen returns the port actually bound, or 0 on failure. The bound port is kept for pageUrl
    // and the origin check.
    const quint16 port = _http->listen(_options.address, _options.port);
    if (port == 0) {
        _http.reset();
        if (error)
            *error = QStringLiteral("Port %1 ist belegt").arg(_options.port);
        return false;
    }
    _port = port;
    // Every start draws a new PIN from 0000 to 9999, padded to four digits, so 42 becomes "0042".
    _pin = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10, QLatin1Char('0'));
    _running = true;
    _tickTimer = _clock.startPeriodic(_options.keepAliveMs, this, [this] { _tick(); });
    _log(QStringLiteral("listening on ") + pageUrl().toString());
    emit changed();
    return true;
}

void WebBuzzerServer::stop() {
    if (!_running)
        return;
    _running = false;
    if (_tickTimer)
        _clock.cancel(*_tickTimer);
    _tickTimer.reset();
    // Each socket is disconnected from this object before closing, so _onDisconnected does not run
    // for phones that are about to be cleared. Clearing _sockets then destroys the sockets it
    // owns.
    for (auto& socket : _sockets) {
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
    _sockets.clear();
    _connections.clear();
    // All phones are forgotten, so a restart with its new PIN begins with no seats held.
    _phones.clear();
    _byAddress.clear();
    _http.reset();
    emit changed();
}

QUrl WebBuzzerServer::pageUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(_options.address.toString());
    // Before a successful start _port is 0, so the configured port is shown instead.
    url.setPort(_port ? _port : _options.port);
    url.setPath(QStringLiteral("/"));
    return url;
}

std::optional<WebBuzzerServer::LinkState> WebBuzzerServer::linkState(const QString& address) const {
    const auto phone = _byAddress.value(address);
    if (!phone)
        return std::nullopt;
    return phone->state;
}

// Ownership is decided by the form of the address alone, not by whether a phone with that address
// is currently known.
bool WebBuzzerServer::owns(const QString& address) const { return isPhoneAddress(address); }

// ---- connections ------------------------------------------------------------------------------

void WebBuzzerServer::_onNewConnection() {
    // Drains every pending connection. Each socket moves into _sockets before any check, so one
    // closed for a foreign origin is still freed when it disconnects.
    while (_http && _http->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = _http->nextPendingWebSocketConnection();
        QWebSocket* socket = owned.get();
        _sockets.push_back(std::move(owned));
        socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
        // An empty id marks a connection that has not joined yet.
        _connections.insert(socket, QString());
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onDisconnected(socket); });
        // Only our own page may open a buzzer connection (no other site in a player's browser).
        const QString expected = QStringLiteral("http://") + pageUrl().authority();
        if (socket->origin() != expected) {
            _close(socket, QStringLiteral("foreign origin ") + _escaped(socket->origin()));
            continue;
        }
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { handleMessage(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray&) { _close(socket, QStringLiteral("binary frame")); });
    }
}

void WebBuzzerServer::_onDisconnected(QWebSocket* socket) {
    // This close code appears when a frame or message exceeded the limits set when the connection
    // was accepted.
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        _log(QStringLiteral("frame over 1 KiB: connection closed"));
    // The socket's entry is taken out of the map. The phone is marked disconnected only if this
    // socket is still its current one, so an old socket replaced by a rejoin leaves the phone
    // alone.
    const QString id = _connections.take(socket);
    if (const auto phone = _phones.value(id); phone && phone->socket == socket) {
        phone->state = LinkState::disconnected;
        phone->disconnectedAtMs = _clock.msSinceEpoch();
        phone->socket = nullptr;
        _log(QStringLiteral("%1 (%2) disconnected").arg(_escaped(phone->name), phone->address));
        emit changed();
    }
    // Deleted on a later turn: this runs inside the socket's own signal.
    const auto it = std::find_if(_sockets.begin(), _sockets.end(), [socket](const auto& s) { return s.get() == socket; });
    if (it != _sockets.end()) {
        // release() hands ownership to deleteLater so that the erase below does not delete the
        // socket.
        it->release()->deleteLater();
        _sockets.erase(it);
    }
}

void WebBuzzerServer::_close(QWebSocket* socket, const QString& why) {
    _log(QStringLiteral("closed a connection: ") + why);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("policy"));
}

// The "refused" message lets the page show the German text before the connection closes normally
// rather than with a policy code.
void WebBuzzerServer::_refuse(QWebSocket* socket, const char* reason, const QString& text) {
    _sendJson(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("refused")},
                                  {QStringLiteral("reason"), QString::fromLatin1(reason)},
                                  {QStringLiteral("text"), text}});
    _log(QStringLiteral("refused a join: ") + QString::fromLatin1(reason));
    socket->close(QWebSocketProtocol::CloseCodeNormal);
}

WebBuzzerServer::Phone* WebBuzzerServer::_phoneOf(QWebSocket* socket) {
    const auto phone = _phones.value(_connections.value(socket));
    // Returns null for a socket that has not joined, or whose phone has since moved to a newer
    // socket.
    return phone && phone->socket == socket ? phone.get() : nullptr;
}

bool WebBuzzerServer::handleMessage(QWebSocket* socket, const QString& text) {
    // The length is counted in UTF-16 units and checked before parsing.
    if (text.size() > kMaxFrameBytes) {
        _close(socket, QStringLiteral("message over 1 KiB"));
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        _close(socket, QStringLiteral("malformed JSON"));
        return false;
    }
    const QJsonObject message = doc.object();
    const QString type = message.value(QLatin1String("type")).toString();
    Phone* phone = _phoneOf(socket);
    // join is handled before the phone check, so an already joined socket may send join again.
    if (type == QLatin1String("join"))
        return _join(socket, message);
    if (!phone) {
        _close(socket, QStringLiteral("message before the join"));
        return false;
    }
    if (type == QLatin1String("press")) {
        _press(*phone);
        return true;
    }
    if (type == QLatin1String("alive")) {
        // A missing "visible" counts as visible. battery is taken only as a number from 0 to 100
        // and truncated, so 87.9 becomes 87; any other value keeps the last reading.
        const LinkState state = message.value(QLatin1String("visible")).toBool(true) ? LinkState::connected : LinkState::background;
        const QJsonValue battery = message.value(QLatin1String("battery"));
        if (battery.isDouble() && battery.toDouble() >= 0 && battery.toDouble() <= 100)
            phone->battery = int(battery.toDouble());
        // Only a change of state emits changed; a battery update alone does not.
        if (state != phone->state) {
            phone->state = state;
            emit changed();
        }
        return true;
    }
    _close(socket, QStringLiteral("unknown message type ") + _escaped(type.left(32)));
    return false;
}

bool WebBuzzerServer::_join(QWebSocket* socket, const QJsonObject& message) {
    // The id must be 16 to 64 lowercase hexadecimal characters.
    static const QRegularExpression idPattern(QStringLiteral("^[0-9a-f]{16,64}$"));
    const QString id = message.value(QLatin1String("id")).toString();
    if (!idPattern.match(id).hasMatch()) {
        _close(socket, QStringLiteral("join without a valid id"));
        return false;
    }
    // The PIN is checked after the id, so a malformed join is closed without a reply while a wrong
    // PIN gets a "refused" message.
    if (message.value(QLatin1String("pin")).toString() != _pin) {
        _refuse(socket, "pin", QStringLiteral("Die PIN stimmt nicht."));
        return false;
    }
    std::shared_ptr<Phone> phone = _phones.value(id);
    if (phone) {
        // The same browser again (a reload, a Wi-Fi drop): same buzzer, team and points.
        if (phone->socket && phone->socket != socket) {
            // The old socket is remapped to an empty id before it closes, so its disconnect does
            // not mark the rejoined phone disconnected.
            _connections.insert(phone->socket, QString());
            phone->socket->close(QWebSocketProtocol::CloseCodeNormal);
        }
        _log(QStringLiteral("%1 (%2) is back").arg(_escaped(phone->name), phone->address));
    } else {
        // The limit counts seats, including those of disconnected phones still held.
        if (_phones.size() >= _options.maxPhones) {
            _refuse(socket, "full", QStringLiteral("Das Spiel ist voll (%1 Handys).").arg(_options.maxPhones));
            return false;
        }
        phone = std::make_shared<Phone>();
        phone->id = id;
        // A locally administered MAC from the browser's id: stable across reloads, so saved
        // team names are found as for hardware buzzers.
        QByteArray digest = QCryptographicHash::hash(id.toLatin1(), QCryptographicHash::Sha256);
        // The address is the prefix plus the six MAC bytes in hex: the fixed first byte and five
        // digest bytes. If another phone already has that address, the digest is hashed again with
        // a salt byte until the address is free.
        for (int salt = 0; ; ++salt) {
            phone->mac = QByteArray(1, char(0x02)) + digest.left(5);
            phone->address = QLatin1String(kAddressPrefix);
            for (char c : std::as_const(phone->mac))
                phone->address += hex2(c);
            if (!_byAddress.contains(phone->address))
                break;
            digest = QCryptographicHash::hash(digest + char(salt), QCryptographicHash::Sha256);
        }
        // The sent name is cleaned, then made unique among the link's buzzers and the phones.
        phone->name = _uniqueName(_cleanName(message.value(QLatin1String("name")).toString()));
        _phones.insert(id, phone);
        _byAddress.insert(phone->address, phone);
        _log(QStringLiteral("%1 joined as %2").arg(_escaped(phone->name), phone->address));
    }
    phone->socket = socket;
    phone->state = LinkState::connected;
    // The token clock is reset at join, so the refill is counted from this moment; the token count
    // itself is kept.
    phone->tokensAtMs = _clock.msSinceEpoch();
    _connections.insert(socket, id);
    _sendJson(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("joined")},
                                  {QStringLiteral("name"), phone->name},
                                  {QStringLiteral("address"), phone->address}});
    // known is computed before _keepAlive registers the buzzer. The phone's name is copied only
    // onto a buzzer that is new to the link, so a name the host gave a returning buzzer is kept.
    const bool known = std::any_of(_link.buzzers.cbegin(), _link.buzzers.cend(),
                                   [&](const BuzzerPtr& b) { return b->ipAddress == phone->address; });
    _keepAlive(*phone); // registers the buzzer (or refreshes it)
    if (!known) {
        for (const BuzzerPtr& b : std::as_const(_link.buzzers)) {
            if (b->ipAddress == phone->address && !phone->name.isEmpty()) {
                b->name = phone->name;
                _link.notifyChanged();
            }
        }
    }
    _sendState(*phone);
    emit changed();
    return true;
}

void WebBuzzerServer::_press(Phone& phone) {
    // A token bucket: a burst of a few presses, then at most pressesPerSecond.
    const qint64 now = _clock.msSinceEpoch();
    // The refill is elapsed ms × pressesPerSecond / 1000, capped at kPressBurst. At 5 presses per
    // second, 300 ms adds 1.5 tokens.
    phone.pressTokens = std::min<double>(kPressBurst, phone.pressTokens + (now - phone.tokensAtMs) * _options.pressesPerSecond / 1000.0);
    phone.tokensAtMs = now;
    if (phone.pressTokens < 1) {
        // A flood is logged at most once every 5 s per phone.
        if (now - phone.floodLoggedAtMs > 5000) {
            phone.floodLoggedAtMs = now;
            _log(QStringLiteral("%1 presses too fast: presses dropped").arg(phone.address));
        }
        return;
    }
    phone.pressTokens -= 1;
    // The same datagram form is used for a press and for a keep-alive: a message type byte
    // followed by the MAC, from the phone's address.
    _link.receiveFrom(QByteArray(1, char(BuzzerMessageType::buttonPressed)) + phone.mac, phone.address);
}

void WebBuzzerServer::_keepAlive(Phone& phone) {
    QByteArray datagram = QByteArray(1, char(BuzzerMessageType::broadcast)) + phone.mac;
    // The battery byte is appended only when a reading is known.
    if (phone.battery)
        datagram += char(*phone.battery);
    _link.receiveFrom(datagram, phone.address);
}

void WebBuzzerServer::_tick() {
    // Every phone with an open connection is alive for the link; a disconnected one is held
    // until its seat runs out (then the link drops it like a silent buzzer).
    const qint64 now = _clock.msSinceEpoch();
    QStringList gone;
    for (const auto& phone : std::as_const(_phones)) {
        if (phone->state != LinkState::disconnected) {
            _keepAlive(*phone);
        } else if (now - phone->disconnectedAtMs < _options.holdSeatMs - BuzzerCommunicationService::kTimeoutMs) {
            _keepAlive(*phone);
        } else if (now - phone->disconnectedAtMs >= _options.holdSeatMs) {
            gone << phone->id;
        }
    }
    // Ids are collected during the loop and removed afterwards, because taking entries from
    // _phones would disturb the iteration.
    for (const QString& id : gone) {
        const auto phone = _phones.take(id);
        _byAddress.remove(phone->address);
        _log(QStringLiteral("%1 (%2): seat given up").arg(_escaped(phone->name), phone->address));
    }
    if (!gone.isEmpty())
        emit changed();
}

// ---- host -> phone ----------------------------------------------------------------------------

void WebBuzzerServer::send(const QString& address, const QByteArray& bytes) {
    const auto phone = _byAddress.value(address);
    if (!phone || bytes.isEmpty())
        return;
    // What the LED of a hardware buzzer would show after this command.
    const QString before = phone->led;
    const bool turnBefore = phone->turn;
    QString& led = phone->led;
    // The first byte is the command; unknown commands change nothing and send nothing.
    switch (static_cast<std::uint8_t>(bytes.at(0))) {
    case std::uint8_t(BuzzerCommand::ready):
        // ready does not replace a lock or a verdict, while reset always does.
        if (led != QLatin1String("locked") && led != QLatin1String("win") && led != QLatin1String("lose"))
            led = QStringLiteral("ready");
        break;
    case std::uint8_t(BuzzerCommand::reset):
        led = QStringLiteral("ready");
        break;
    case std::uint8_t(BuzzerCommand::win):
        led = QStringLiteral("win");
        phone->turn = false;
        break;
    case std::uint8_t(BuzzerCommand::lose):
        led = QStringLiteral("lose");
        phone->turn = false;
        break;
    case std::uint8_t(BuzzerCommand::first):
        led = QStringLiteral("blink");
        break;
    case std::uint8_t(BuzzerCommand::last):
        // The round's end shuts every buzzer out; a phone keeps showing its verdict until
        // the next question.
        if (led != QLatin1String("win") && led != QLatin1String("lose"))
            led = QStringLiteral("locked");
        break;
    case std::uint8_t(BuzzerCommand::color):
        // A colour needs three bytes after the command. A shorter colour command falls through to
        // the change check without touching led.
        if (bytes.size() >= 4) {
            phone->color = QStringLiteral("#") + hex2(bytes.at(1)) + hex2(bytes.at(2)) + hex2(bytes.at(3));
            if (led != QLatin1String("win") && led != QLatin1String("lose"))
                led = QStringLiteral("color");
            _sendState(*phone); // a new colour is shown even when the state stays
            return;
        }
        break;
    default:
        return;
    }
    // A state goes to the page only when the LED changed or the turn has just ended.
    if (led == before && !(phone->turn == false && turnBefore))
        return;
    _sendState(*phone);
    // The round is over for this phone: its own reaction time.
    const bool roundOver = !phone->turn && (led == QLatin1String("win") || led == QLatin1String("lose")
                                            || (led == QLatin1String("ready") && before != QLatin1String("off")));
    if (roundOver && phone->reactionMs && phone->socket) {
        _sendJson(phone->socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("reaction")},
                                             {QStringLiteral("ms"), double(*phone->reactionMs)}});
        phone->reactionMs.reset();
    }
}

void WebBuzzerServer::tellTurn(const QString& address) {
    const auto phone = _byAddress.value(address);
    // Never over a verdict already shown.
    if (!phone || phone->turn || phone->led == QLatin1String("win") || phone->led == QLatin1String("lose"))
        return;
    phone->turn = true;
    _sendState(*phone);
}

void WebBuzzerServer::endTurn(const QString& address) {
    const auto phone = _byAddress.value(address);
    if (!phone || !phone->turn)
        return;
    phone->turn = false;
    _sendState(*phone);
}

void WebBuzzerServer::_sendState(Phone& phone) {
    if (!phone.socket)
        return;
    _sendJson(phone.socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("state")},
                                        {QStringLiteral("state"), phone.turn ? QStringLiteral("turn") : phone.led},
                                        {QStringLiteral("color"), phone.color}});
}

void WebBuzzerServer::_sendJson(QWebSocket* socket, const QJsonObject& message) {
    // Nothing is sent on a missing or closed socket.
    if (socket && socket->isValid())
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// ---- names and log ----------------------------------------------------------------------------

QString WebBuzzerServer::_cleanName(const QString& text) {
    QString name;
    for (const QChar c : text)
        name += c.isPrint() ? c : QChar(u' ');
    name = name.simplified().left(24).trimmed();
    return name;
}

QString WebBuzzerServer::_uniqueName(const QString& wanted) const {
    // Names are compared without case across buzzers and phones. If "Anna" is taken, the next is
    // "Anna 2", then "Anna 3".
    const QString base = wanted.isEmpty() ? QStringLiteral("Handy") : wanted;
    auto taken = [this](const QString& name) {
        for (const BuzzerPtr& b : std::as_const(_link.buzzers)) {
            if (b->name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        for (const auto& p : std::as_const(_phones)) {
            if (p->name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (!taken(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + u' ' + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

QString WebBuzzerServer::_escaped(const QString& text) {
    // What a phone sent, safe for one log line: printable characters only, quoted.
    QString out;
    for (const QChar c : text.left(64)) {
        if (c.isPrint() && c != u'"' && c != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return u'"' + out + u'"';
}

void WebBuzzerServer::_log(const QString& line) const {
    qInfo().noquote() << QStringLiteral("[WebBuzzer]") << line;
}
