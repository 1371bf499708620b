#pragma once

#include <memory>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include "models/buzzer.h"
#include "models/buzzer_protocol.h"
#include "platform/clock.h"
#include "platform/udp_socket.h"

class PreferencesStore;

using BuzzerPtr = std::shared_ptr<Buzzer>;

// A way to reach buzzers other than the UDP socket (phones over the web buzzer server). It
// owns a set of addresses; the link sends the same command bytes to them as to hardware, and
// the transport hands what its buzzers say to receiveFrom() as the datagram they stand for.
class BuzzerTransport {
public:
    virtual ~BuzzerTransport() = default;
    virtual bool owns(const QString& address) const = 0;
    virtual void send(const QString& address, const QByteArray& bytes) = 0;
};

// Owns the UDP socket and the registry of connected buzzers: registers them from their
// datagrams, answers keep-alives, remembers deactivated and result-showing addresses,
// repeats commands against single lost datagrams, drops silent buzzers, writes the link log
// and reports new buzzers and button presses. Everything runs on the UI thread.
class BuzzerCommunicationService final : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 1234;
        QString logDir;                  // where buzzer_log.txt goes; empty: no log
        UdpSocketFactory socketFactory;  // default: QtUdpSocket
        // The log never grows past this over a long night: the full file becomes
        // buzzer_log.1.txt (replacing the one before) and a new one starts.
        qint64 logCapBytes = 20 * 1024 * 1024;
    };

    BuzzerCommunicationService(Clock& clock, PreferencesStore& prefs, Options options, QObject* parent = nullptr);
    ~BuzzerCommunicationService() override;
    Q_DISABLE_COPY_MOVE(BuzzerCommunicationService)

    static constexpr int kCleanupPeriodMs = 10'000;
    static constexpr qint64 kTimeoutMs = 35'000;
    static constexpr int kRepeatDelayMs = 15;
    // Far above any real room: datagrams from yet more new senders (spoofed MACs) are ignored.
    static constexpr int kMaxBuzzers = 256;

    QCoro::Task<> startListening();
    void stopListening();
    void dispose();

    void sendColorToBuzzer(const BuzzerPtr& buzzer);
    void sendWinToBuzzer(const BuzzerPtr& buzzer);
    void sendLoseToBuzzer(const BuzzerPtr& buzzer);
    void sendLastToBuzzer(const BuzzerPtr& buzzer);
    void sendDeactivateToBuzzer(const BuzzerPtr& buzzer);
    QCoro::Task<> sendResetToAll(bool lockAfterWrong = false);
    QCoro::Task<> blinkBuzzer(BuzzerPtr buzzer);
    void clearDeactivated();
    void resetAllLockedStates();
    void resetAllPoints();
    void addTestBuzzers();

    QCoro::Task<> saveBuzzerName(QString mac, QString name);
    QCoro::Task<std::optional<QString>> loadBuzzerName(QString mac);

    // Announces a change made from outside (a renamed or recoloured team).
    void notifyChanged() { emit changed(); }

    // State (read by the engine and screens; `gameStarted` is also written by them).
    bool isListening = false;
    QList<BuzzerPtr> buzzers;
    bool gameStarted = false;
    // When the buzzers were last armed for a round (Clock::monotonicMicros); reaction times
    // are counted from here.
    qint64 armedAtMicros = 0;
    void markArmed() { armedAtMicros = _clock.monotonicMicros(); }
    bool isBlinking = false;
    QSet<QString> deactivatedIps;
    QHash<QString, int> sendCounters;
    QSet<QString> resultIps;
    // What the link has counted per buzzer address since the program started, for the
    // technician's view: keep-alives heard, commands sent (repeats included) and repeats.
    struct Counters {
        int keepAlives = 0;
        int commandsSent = 0;
        int commandsRepeated = 0;
    };
    Counters countersFor(const QString& ip) const { return _counters.value(ip); }

    quint16 port() const { return _options.port; }
    QString logFilePath() const;

    // The ordinary send path (with its 15 ms repeat); screens use it for reset and colour.
    void _sendToBuzzer(const BuzzerPtr& buzzer, BuzzerCommand command);

    // Entry points of the receive path, public so tests can feed datagrams directly.
    void _handleReceivedData(const QByteArray& bytes, const QString& address);

    // A second transport (phones): its addresses are sent to through it, and what it
    // receives goes through the same path as a datagram. Not owned; remove before deleting it.
    void addTransport(BuzzerTransport* transport) { _transports.append(transport); }
    void removeTransport(BuzzerTransport* transport) { _transports.removeAll(transport); }
    void receiveFrom(const QByteArray& bytes, const QString& address) { _handleReceivedData(bytes, address); }

signals:
    void changed();
    // Delivered after the operation that caused them has finished, never from inside it.
    void onNewBuzzer(BuzzerPtr buzzer);
    void onBuzzerPressed(BuzzerPtr buzzer);
    // Every press of a registered, unlocked buzzer with the moment its datagram was read
    // (Clock::monotonicMicros), also those the game no longer takes: the buzz order shows
    // who came second and by how much. Queued like the other channels.
    void pressArrived(BuzzerPtr buzzer, qint64 arrivalMicros);

private:
    BuzzerPtr _registerNewBuzzer(const QString& ip, const std::optional<QString>& mac);
    BuzzerPtr _findBuzzer(const std::optional<QString>& mac, const QString& ip) const;
    BuzzerPtr _findBuzzerByIp(const QString& ip) const;
    // The registry indexed by MAC and by address (first registered wins, as in list order).
    void _index(const BuzzerPtr& buzzer) const;
    void _reindex() const;
    enum class Send { first, repeat };
    void _sendRaw(const QByteArray& bytes, const QString& ip, Send kind = Send::first);
    void _removeTimedOut();
    bool _isOut(const Buzzer& buzzer, bool lockAfterWrong) const;
    void _resetPassA(bool lockAfterWrong);
    void _emitNewBuzzer(const BuzzerPtr& buzzer);
    void _emitPressed(const BuzzerPtr& buzzer);
    void _applySavedName(BuzzerPtr buzzer, QString mac);
    void _deactivationStep(const QString& ip, int counter, int index);
    void _log(const QString& message);
    void _initLog();
    void _rotateLog();
    static void _console(const QString& line);

    Clock& _clock;
    PreferencesStore& _prefs;
    Options _options;
    std::unique_ptr<UdpSocket> _socket;
    std::optional<Clock::TimerId> _cleanupTimer;
    bool _channelsOpen = true;
    bool _logInitialised = false;
    bool _flushPending = false;
    std::unique_ptr<QFile> _logFile;
    QHash<QString, Counters> _counters;
    mutable QHash<QString, BuzzerPtr> _byMac;
    mutable QHash<QString, BuzzerPtr> _byIp;
    bool _fullLogged = false;
    QList<BuzzerTransport*> _transports;
};
