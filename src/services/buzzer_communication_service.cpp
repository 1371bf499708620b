/*
 * Tracks the hardware buzzers heard over UDP and answers them. Each parsed datagram is matched to
 * a registered buzzer by MAC and then by IP, or it registers a new one. The reply depends on the
 * shared game state: gameStarted, deactivatedIps, resultIps and isBlinking. Commands go out
 * through a transport that claims the IP, or else through the socket, and are repeated once unless
 * a newer command for that IP came first. Registrations and presses reach listeners as queued
 * signals, and these stop once dispose() closes the channels.
 */
#include "services/buzzer_communication_service.h"

#include <QDebug>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>

#include "platform/preferences_store.h"

Q_LOGGING_CATEGORY(lcBuzzerComm, "pultara.buzzercomm", QtInfoMsg)

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Saved team names are stored under this prefix followed by the buzzer's MAC.
const QString kNamePrefix = QStringLiteral("buzzer_name_");

} // namespace

BuzzerCommunicationService::BuzzerCommunicationService(Clock& clock, PreferencesStore& prefs, Options options,
                                                       QObject* parent)
    : QObject(parent), _clock(clock), _prefs(prefs), _options(std::move(options)) {
    if (!_options.socketFactory)
        _options.socketFactory = [] { return std::make_unique<QtUdpSocket>(); };
}

// Stopping here keeps the timer and the socket from calling back into a destroyed service.
BuzzerCommunicationService::~BuzzerCommunicationService() { stopListening(); }

void BuzzerCommunicationService::_console(const QString& line) { qCInfo(lcBuzzerComm).noquote() << line; }

// Empty when no log folder is set, which leaves logging to the console.
QString BuzzerCommunicationService::logFilePath() const {
    if (_options.logDir.isEmpty())
        return {};
    return QDir(_options.logDir).filePath(QStringLiteral("buzzer_log.txt"));
}

// ---- listening ---------------------------------------------------------------------------

QCoro::Task<> BuzzerCommunicationService::startListening() {
    // Calling this again while listening does nothing.
    if (isListening)
        co_return;
    // The socket is bound and wired while still local; if binding throws, no socket is kept and
    // the service stays not listening.
    try {
        auto socket = _options.socketFactory();
        socket->bind(_options.port);
        connect(socket.get(), &UdpSocket::datagramReceived, this,
                [this](const QByteArray& bytes, const QString& sender) { _handleReceivedData(bytes, sender); });
        connect(socket.get(), &UdpSocket::socketError, this,
                [this](const QString& error) { _log(QStringLiteral("[BuzzerComm] Socket error: ") + error); });
        _socket = std::move(socket);
        isListening = true;
        emit changed();
        _log(QStringLiteral("[BuzzerComm] Listening on UDP :") + QString::number(_options.port));
        _cleanupTimer = _clock.startPeriodic(kCleanupPeriodMs, this, [this] { _removeTimedOut(); });
    } catch (const std::exception& e) {
        _socket.reset();
        isListening = false;
        _log(QStringLiteral("[BuzzerComm] Failed to start: ") + QString::fromUtf8(e.what()));
    }
}

// Signals are disconnected before closing, so no late datagram reaches the handler. The registry
// of buzzers is kept.
void BuzzerCommunicationService::stopListening() {
    if (_cleanupTimer) {
        _clock.cancel(*_cleanupTimer);
        _cleanupTimer.reset();
    }
    if (_socket) {
        _socket->disconnect(this);
        _socket->close();
        _socket.reset();
    }
    isListening = false;
}

// Closing the channels mutes signals that the receive path has already queued.
void BuzzerCommunicationService::dispose() {
    stopListening();
    _channelsOpen = false;
}

// Drops each buzzer that has been silent for more than kTimeoutMs, then rebuilds both indexes,
// which would otherwise still point at removed buzzers. Once there is room below kMaxBuzzers, the
// next refused sender is logged again.
void BuzzerCommunicationService::_removeTimedOut() {
    const qint64 now = _clock.msSinceEpoch();
    const qsizetype removed = buzzers.removeIf(
        [now](const BuzzerPtr& b) { return now - b->lastSeen.toMSecsSinceEpoch() > kTimeoutMs; });
    if (removed > 0) {
        _reindex();
        if (buzzers.size() < kMaxBuzzers)
            _fullLogged = false;
        _console(QStringLiteral("[BuzzerComm] Removed ") + QString::number(removed) + QStringLiteral(" timed-out buzzer(s)"));
        emit changed();
    }
}

// ---- events ------------------------------------------------------------------------------

void BuzzerCommunicationService::_emitNewBuzzer(const BuzzerPtr& buzzer) {
    // The call is queued, so listeners run after the receive handler has finished updating state,
    // and only if the channels are still open by then.
    QMetaObject::invokeMethod(
        this,
        [this, buzzer] {
            if (_channelsOpen)
                emit onNewBuzzer(buzzer);
        },
        Qt::QueuedConnection);
}

void BuzzerCommunicationService::_emitPressed(const BuzzerPtr& buzzer) {
    QMetaObject::invokeMethod(
        this,
        [this, buzzer] {
            if (_channelsOpen)
                emit onBuzzerPressed(buzzer);
        },
        Qt::QueuedConnection);
}

// ---- receiving ---------------------------------------------------------------------------

void BuzzerCommunicationService::_handleReceivedData(const QByteArray& bytes, const QString& address) {
    // Arrival is read from the monotonic clock before parsing, so press timing does not include
    // handling time.
    const qint64 arrival = _clock.monotonicMicros();
    const std::optional<BuzzerDatagram> datagram = parseBuzzerDatagram(bytes);
    if (!datagram)
        return;

    BuzzerPtr buzzer = _findBuzzer(datagram->macAddress, address);
    // A datagram without a MAC from an unknown IP registers nothing; only a datagram that carries
    // a MAC adds a new buzzer.
    if (!buzzer && !datagram->macAddress) {
        _console(QStringLiteral("[BuzzerComm] Button press from unknown buzzer at ") + address
                 + QStringLiteral(" — waiting for broadcast"));
        return;
    }

    // A full registry refuses new senders; the refusal is logged once, until a timeout frees a
    // place.
    if (!buzzer && buzzers.size() >= kMaxBuzzers) {
        if (!_fullLogged) {
            _fullLogged = true;
            _log(QStringLiteral("[BuzzerComm] Registry full (%1 buzzers): datagrams from new senders are ignored (first: ")
                     .arg(kMaxBuzzers)
                 + address + u')');
        }
        return;
    }
    // A new buzzer gets ready during a game and its colour otherwise. Its first datagram counts as
    // a press only during a game; pressArrived is then queued before onBuzzerPressed, and
    // listeners get them in that order.
    if (!buzzer) {
        buzzer = _registerNewBuzzer(address, datagram->macAddress);
        if (datagram->type == BuzzerMessageType::broadcast) {
            ++_counters[address].keepAlives;
            if (datagram->battery)
                buzzer->battery = datagram->battery;
        }
        _emitNewBuzzer(buzzer);
        emit changed();
        if (gameStarted)
            _sendRaw(buzzerCommandBytes(BuzzerCommand::ready), address);
        else
            _sendToBuzzer(buzzer, BuzzerCommand::color);
        if (datagram->type == BuzzerMessageType::buttonPressed && gameStarted) {
            _console(QStringLiteral("[BuzzerComm] *** NEW BUZZER PRESSED: ") + buzzer->name + QStringLiteral(" ***"));
            QMetaObject::invokeMethod(
                this,
                [this, buzzer, arrival] {
                    if (_channelsOpen)
                        emit pressArrived(buzzer, arrival);
                },
                Qt::QueuedConnection);
            _emitPressed(buzzer);
        }
        return;
    }

    buzzer->lastSeen = _clock.now();
    // A MAC learned later is indexed now; an existing index entry for that MAC is not replaced.
    if (!buzzer->macAddress && datagram->macAddress) {
        buzzer->macAddress = datagram->macAddress;
        _index(buzzer);
    }
    // The old IP entry is removed only while it still points at this buzzer, because another
    // buzzer may have taken that address.
    if (buzzer->ipAddress != address) {
        if (buzzer->ipAddress && _byIp.value(*buzzer->ipAddress) == buzzer)
            _byIp.remove(*buzzer->ipAddress);
        buzzer->ipAddress = address;
        _byIp.insert(address, buzzer);
    }

    // Each keep-alive restates the buzzer's state. A deactivated buzzer gets last, and nothing is
    // sent while a blink or a win/lose result is showing. Otherwise the buzzer gets ready during a
    // game or its colour before one.
    if (datagram->type == BuzzerMessageType::broadcast) {
        ++_counters[address].keepAlives;
        if (deactivatedIps.contains(address)) {
            _sendRaw(buzzerCommandBytes(BuzzerCommand::last), address);
        } else if (!isBlinking && !resultIps.contains(address)) {
            if (gameStarted)
                _sendRaw(buzzerCommandBytes(BuzzerCommand::ready), address);
            else
                _sendToBuzzer(buzzer, BuzzerCommand::color);
        }
        if (datagram->battery)
            buzzer->battery = datagram->battery;
        emit changed();
    } else if (datagram->type == BuzzerMessageType::buttonPressed) {
        // Locked buzzers are ignored entirely. A deactivated buzzer's press still queues
        // pressArrived with its arrival time but not onBuzzerPressed, and the buzzer is sent last
        // again.
        const bool deactivated = deactivatedIps.contains(address);
        _log(QStringLiteral("[BuzzerComm] buttonPressed: ") + buzzer->name + QStringLiteral(" locked=")
             + boolText(buzzer->locked) + QStringLiteral(" deactivated=") + boolText(deactivated)
             + QStringLiteral(" gameStarted=") + boolText(gameStarted));
        if (buzzer->locked)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, buzzer, arrival] {
                if (_channelsOpen)
                    emit pressArrived(buzzer, arrival);
            },
            Qt::QueuedConnection);
        if (deactivated)
            _sendRaw(buzzerCommandBytes(BuzzerCommand::last), address);
        else
            _emitPressed(buzzer);
    }
}

BuzzerPtr BuzzerCommunicationService::_registerNewBuzzer(const QString& ip, const std::optional<QString>& mac) {
    // Default colour and name come from the count before appending, so the third buzzer gets index
    // 2. A saved name for its MAC may replace the default later.
    const int n = static_cast<int>(buzzers.size());
    auto buzzer = std::make_shared<Buzzer>(defaultTeamColor(n), defaultTeamName(n), ip, mac, _clock.now());
    buzzers.append(buzzer);
    _index(buzzer);
    if (mac)
        _applySavedName(buzzer, *mac);
    _console(QStringLiteral("[BuzzerComm] + Registered: ") + buzzer->name + QStringLiteral(" ip=") + ip
             + QStringLiteral(" mac=") + mac.value_or(QStringLiteral("null")));
    return buzzer;
}

// The lambda coroutine starts here and is not awaited. The QPointer tells whether the service
// survived the load, and the captured shared pointer keeps the buzzer alive even if it was removed
// meanwhile. A read error or an empty saved name keeps the default.
void BuzzerCommunicationService::_applySavedName(BuzzerPtr buzzer, QString mac) {
    [](QPointer<BuzzerCommunicationService> self, BuzzerPtr buzzer, QString mac) -> QCoro::Task<> {
        std::optional<QString> saved;
        try {
            saved = co_await self->loadBuzzerName(mac);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[BuzzerComm] Could not read saved team name:" << e.what();
        }
        if (!self || !saved || saved->isEmpty())
            co_return;
        buzzer->name = *saved;
        emit self->changed();
    }(this, std::move(buzzer), std::move(mac));
}

BuzzerPtr BuzzerCommunicationService::_findBuzzer(const std::optional<QString>& mac, const QString& ip) const {
    if (mac) {
        // A MAC entry counts only if that buzzer still has that MAC; otherwise the lookup falls
        // back to the IP.
        if (BuzzerPtr b = _byMac.value(*mac); b && b->macAddress == mac)
            return b;
    }
    return _findBuzzerByIp(ip);
}

BuzzerPtr BuzzerCommunicationService::_findBuzzerByIp(const QString& ip) const {
    BuzzerPtr b = _byIp.value(ip);
    if (b && b->ipAddress == ip)
        return b;
    if (b) {
        // The entry went stale (an address changed outside the receive path): index afresh.
        _reindex();
        b = _byIp.value(ip);
    }
    return b;
}

void BuzzerCommunicationService::_index(const BuzzerPtr& buzzer) const {
    // The first buzzer indexed under a key keeps it, so after _reindex the list order decides
    // between buzzers that share a MAC or an IP.
    if (buzzer->macAddress && !_byMac.contains(*buzzer->macAddress))
        _byMac.insert(*buzzer->macAddress, buzzer);
    if (buzzer->ipAddress && !_byIp.contains(*buzzer->ipAddress))
        _byIp.insert(*buzzer->ipAddress, buzzer);
}

void BuzzerCommunicationService::_reindex() const {
    _byMac.clear();
    _byIp.clear();
    for (const BuzzerPtr& b : buzzers)
        _index(b);
}

// ---- sending -----------------------------------------------------------------------------

void BuzzerCommunicationService::_sendToBuzzer(const BuzzerPtr& buzzer, BuzzerCommand command) {
    // Buzzers without an IP, such as test buzzers, are sent nothing.
    if (!buzzer || !buzzer->ipAddress)
        return;
    const QString ip = *buzzer->ipAddress;
    const QByteArray bytes = command == BuzzerCommand::color
                                 ? buzzerCommandBytes(command, ledRgbForColor(buzzer->color))
                                 : buzzerCommandBytes(command);
    // Each command bumps the IP's counter, and the repeat is sent only if the counter is still
    // unchanged. A colour sent with counter 3 and then a reset with 4 before the delay leave only
    // the reset to be repeated.
    const int v = sendCounters.value(ip, 0) + 1;
    sendCounters.insert(ip, v);
    // Win and lose mark the IP as showing a result, which keep-alive replies and blink resets
    // leave alone. Any other command sent here clears the mark.
    if (command == BuzzerCommand::win || command == BuzzerCommand::lose)
        resultIps.insert(ip);
    else
        resultIps.remove(ip);
    _sendRaw(bytes, ip);
    _clock.singleShot(kRepeatDelayMs, this, [this, ip, bytes, v] {
        if (sendCounters.value(ip, 0) == v)
            _sendRaw(bytes, ip, Send::repeat);
    });
}

void BuzzerCommunicationService::_sendRaw(const QByteArray& bytes, const QString& ip, Send kind) {
    Counters& counted = _counters[ip];
    ++counted.commandsSent;
    if (kind == Send::repeat)
        ++counted.commandsRepeated;
    // The first byte is the command code, or 0 for empty bytes. Ready is not logged because it
    // answers every keep-alive during a game.
    const int command = bytes.isEmpty() ? 0 : static_cast<std::uint8_t>(bytes.at(0));
    if (command != static_cast<int>(BuzzerCommand::ready))
        _log(QStringLiteral("[BuzzerComm] → cmd=") + QString::number(command) + QStringLiteral(" to ") + ip);
    // A transport that claims the IP takes the datagram instead of the socket. With neither, the
    // datagram is dropped but still counted.
    for (BuzzerTransport* transport : std::as_const(_transports)) {
        if (transport->owns(ip)) {
            transport->send(ip, bytes);
            return;
        }
    }
    if (!_socket)
        return;
    try {
        const qint64 result = _socket->send(bytes, ip, _options.port);
        if (result < 0)
            _log(QStringLiteral("[BuzzerComm] send() returned ") + QString::number(result) + QStringLiteral(" cmd=")
                 + QString::number(command) + QStringLiteral(" → ") + ip);
    } catch (const std::exception& e) {
        _log(QStringLiteral("[BuzzerComm] Send error → ") + ip + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void BuzzerCommunicationService::sendColorToBuzzer(const BuzzerPtr& buzzer) { _sendToBuzzer(buzzer, BuzzerCommand::color); }
void BuzzerCommunicationService::sendWinToBuzzer(const BuzzerPtr& buzzer) { _sendToBuzzer(buzzer, BuzzerCommand::win); }
void BuzzerCommunicationService::sendLoseToBuzzer(const BuzzerPtr& buzzer) { _sendToBuzzer(buzzer, BuzzerCommand::lose); }

void BuzzerCommunicationService::sendLastToBuzzer(const BuzzerPtr& buzzer) {
    if (buzzer && buzzer->ipAddress) {
        deactivatedIps.insert(*buzzer->ipAddress);
        _log(QStringLiteral("[BuzzerComm] sendLast: ") + buzzer->name + QStringLiteral(" ip=") + *buzzer->ipAddress);
    }
    _sendToBuzzer(buzzer, BuzzerCommand::last);
}

// Unlike sendLastToBuzzer, this sends last as a burst of six datagrams and clears any result mark.
void BuzzerCommunicationService::sendDeactivateToBuzzer(const BuzzerPtr& buzzer) {
    if (!buzzer || !buzzer->ipAddress)
        return;
    const QString ip = *buzzer->ipAddress;
    deactivatedIps.insert(ip);
    resultIps.remove(ip);
    _log(QStringLiteral("[BuzzerComm] sendDeactivate: ") + buzzer->name + QStringLiteral(" ip=") + ip);
    const int v = sendCounters.value(ip, 0) + 1;
    sendCounters.insert(ip, v);
    _deactivationStep(ip, v, 0);
}

// One datagram of a deactivation burst; schedules the next one only while the burst is still
// current, so a newer command ends the chain without leaving timers behind.
void BuzzerCommunicationService::_deactivationStep(const QString& ip, int counter, int index) {
    // Offsets in ms from the first datagram; each step waits the difference: 20, then 60, then
    // 170, 350 and 600.
    static constexpr int kBurstMs[] = {0, 20, 80, 250, 600, 1200};
    // A newer command for the IP, or clearing its deactivation, ends the burst.
    if (sendCounters.value(ip, 0) != counter || !deactivatedIps.contains(ip))
        return;
    _sendRaw(buzzerCommandBytes(BuzzerCommand::last), ip, index == 0 ? Send::first : Send::repeat);
    if (index + 1 < int(std::size(kBurstMs)))
        _clock.singleShot(kBurstMs[index + 1] - kBurstMs[index], this,
                          [this, ip, counter, index] { _deactivationStep(ip, counter, index + 1); });
}

bool BuzzerCommunicationService::_isOut(const Buzzer& buzzer, bool lockAfterWrong) const {
    return (lockAfterWrong && buzzer.locked) || (buzzer.ipAddress && deactivatedIps.contains(*buzzer.ipAddress));
}

void BuzzerCommunicationService::_resetPassA(bool lockAfterWrong) {
    const QList<BuzzerPtr> snapshot = buzzers;
    for (const BuzzerPtr& b : snapshot) {
        if (_isOut(*b, lockAfterWrong))
            sendLastToBuzzer(b);
        else
            _sendToBuzzer(b, BuzzerCommand::reset);
    }
}

// Both marks are cleared first, so the reset passes count a buzzer as out only by its lock. Two
// reset passes and a colour pass follow at about 150, 400 and 600 ms. Each send bumps the per-IP
// counters, which ends any deactivation burst still running. Finally deactivatedIps is rebuilt
// from the out buzzers that have an IP.
QCoro::Task<> BuzzerCommunicationService::sendResetToAll(bool lockAfterWrong) {
    deactivatedIps.clear();
    resultIps.clear();
    gameStarted = true;
    markArmed();
    _log(QStringLiteral("sendResetToAll: start — ") + QString::number(buzzers.size()) + QStringLiteral(" buzzers"));

    co_await _clock.sleep(150, this);
    _resetPassA(lockAfterWrong);
    co_await _clock.sleep(250, this);
    _resetPassA(lockAfterWrong);
    co_await _clock.sleep(200, this);

    const QList<BuzzerPtr> snapshot = buzzers;
    for (const BuzzerPtr& b : snapshot) {
        if (!_isOut(*b, lockAfterWrong))
            _sendToBuzzer(b, BuzzerCommand::color);
    }

    QSet<QString> out;
    for (const BuzzerPtr& b : snapshot) {
        if (b->ipAddress && _isOut(*b, lockAfterWrong))
            out.insert(*b->ipAddress);
    }
    deactivatedIps = out;
    gameStarted = true;
    _log(QStringLiteral("sendResetToAll: done — deactivated=") + QString::number(deactivatedIps.size()));
}

// Sends first twice, 80 ms apart, and holds for 2 s while isBlinking suppresses keep-alive
// replies; then it sends reset twice, 150 ms apart. These raw sends neither bump nor check the
// per-IP counters.
QCoro::Task<> BuzzerCommunicationService::blinkBuzzer(BuzzerPtr buzzer) {
    if (!buzzer || !buzzer->ipAddress)
        co_return;
    const QString ip = *buzzer->ipAddress;
    isBlinking = true;
    _console(QStringLiteral("[BuzzerComm] blinkBuzzer: sending First to ") + ip);
    _sendRaw(buzzerCommandBytes(BuzzerCommand::first), ip);
    co_await _clock.sleep(80, this);
    _sendRaw(buzzerCommandBytes(BuzzerCommand::first), ip, Send::repeat);
    co_await _clock.sleep(2000, this);
    isBlinking = false;
    // A right or wrong signal sent while the buzzer blinked (a quick verdict in the reveal
    // game) stays on: the closing reset would put the buzzer back to its plain colour.
    if (!resultIps.contains(ip))
        _sendRaw(buzzerCommandBytes(BuzzerCommand::reset), ip);
    co_await _clock.sleep(150, this);
    if (!resultIps.contains(ip))
        _sendRaw(buzzerCommandBytes(BuzzerCommand::reset), ip, Send::repeat);
    _console(QStringLiteral("[BuzzerComm] blinkBuzzer DONE: ") + buzzer->name);
}

void BuzzerCommunicationService::clearDeactivated() {
    deactivatedIps.clear();
    resultIps.clear();
}

void BuzzerCommunicationService::resetAllLockedStates() {
    for (const BuzzerPtr& b : buzzers)
        b->locked = false;
}

void BuzzerCommunicationService::resetAllPoints() {
    for (const BuzzerPtr& b : buzzers)
        b->points = 0;
    emit changed();
}

// Adds four buzzers without IP or MAC, so datagrams never match them and commands to them are
// dropped. Nothing refreshes their lastSeen, so while listening the sweep removes them after the
// timeout.
void BuzzerCommunicationService::addTestBuzzers() {
    for (int i = 0; i < 4; ++i) {
        const int n = static_cast<int>(buzzers.size());
        auto buzzer = std::make_shared<Buzzer>(defaultTeamColor(n), defaultTeamName(n), std::nullopt, std::nullopt,
                                               _clock.now());
        buzzers.append(buzzer);
        _emitNewBuzzer(buzzer);
    }
    emit changed();
}

// ---- saved team names --------------------------------------------------------------------

QCoro::Task<> BuzzerCommunicationService::saveBuzzerName(QString mac, QString name) {
    PreferencesStore* prefs = co_await _prefs.getInstance();
    co_await prefs->setString(kNamePrefix + mac, name);
}

QCoro::Task<std::optional<QString>> BuzzerCommunicationService::loadBuzzerName(QString mac) {
    // Returns an empty optional when nothing is stored for this MAC.
    PreferencesStore* prefs = co_await _prefs.getInstance();
    co_return prefs->getString(kNamePrefix + mac);
}

// ---- link log ----------------------------------------------------------------------------

void BuzzerCommunicationService::_log(const QString& message) {
    // Every message goes to the console; the file gets "<ms since epoch> <message>" lines. If a
    // line would push the file past logCapBytes, the file is rotated first. With a cap of 1000000
    // and 999950 bytes written, an 80-byte line goes into a fresh file.
    _console(message);
    _initLog();
    if (!_logFile)
        return;
    const QByteArray line = QByteArray::number(_clock.msSinceEpoch()) + ' ' + message.toUtf8() + '\n';
    if (_logFile->pos() + line.size() > _options.logCapBytes)
        _rotateLog();
    if (!_logFile)
        return;
    _logFile->write(line);
    // One flush after the current burst of lines rather than one per line.
    if (!_flushPending) {
        _flushPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _flushPending = false;
                if (_logFile)
                    _logFile->flush();
            },
            Qt::QueuedConnection);
    }
}

// Keeps one older file: the previous .1 file is deleted and the current file is renamed to it.
void BuzzerCommunicationService::_rotateLog() {
    const QString path = logFilePath();
    const QString previous = QDir(_options.logDir).filePath(QStringLiteral("buzzer_log.1.txt"));
    _logFile->close();
    _logFile.reset();
    QFile::remove(previous);
    QFile::rename(path, previous);
    // A fresh file with its header, as at the start of a run.
    _logInitialised = false;
    _initLog();
}

// Runs once per run and once per rotation, even when opening fails. A failed open is not retried,
// and logging stays on the console.
void BuzzerCommunicationService::_initLog() {
    if (_logInitialised)
        return;
    _logInitialised = true;
    const QString path = logFilePath();
    if (path.isEmpty())
        return;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QString header = QStringLiteral("=== BuzzerComm ") + _clock.now().toLocalTime().toString(Qt::ISODateWithMs)
                           + QStringLiteral(" ===\n");
    if (file->write(header.toUtf8()) < 0)
        return;
    file->flush();
    _logFile = std::move(file);
}
