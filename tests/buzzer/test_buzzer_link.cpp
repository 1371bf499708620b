/*
 * Drives BuzzerCommunicationService through a fake UDP socket on a manual clock, so timed repeats,
 * bursts and time-out checks fire at exact milliseconds the test chooses. The Link fixture wires
 * the service to the clock, a temporary preferences file and a socket factory that keeps a pointer
 * to the fake socket; tests inject datagrams through that socket and read what was sent from a
 * list recording target, port, bytes and send time. Incoming keep-alives and presses are a type
 * byte, a six-byte MAC and, for keep-alives, a battery byte. Registration and press signals are
 * posted, so tests flush posted events before counting them.
 */
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "fake_udp_socket.h"
#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "services/buzzer_communication_service.h"
#include "task_helpers.h"

namespace {

// macOf gives five fixed bytes plus n as the sixth; macText is the same MAC as the service prints
// it, upper-case hex with colons, so n = 11 gives "AA:BB:CC:00:00:0B".
QByteArray macOf(int n) { return QByteArray::fromHex("AABBCC0000") + char(n); }
QString macText(int n) { return QStringLiteral("AA:BB:CC:00:00:%1").arg(n, 2, 16, QLatin1Char('0')).toUpper(); }
QString ipOf(int n) { return QStringLiteral("10.0.0.%1").arg(n); }
// A keep-alive is 8 bytes (type 100, MAC, battery); a press is 7 bytes (type 101, MAC).
QByteArray keepAlive(int n, int battery = 80) { return char(100) + macOf(n) + char(battery); }
QByteArray pressOf(int n) { return char(101) + macOf(n); }

// The link service on a manual clock with a recording socket, listening.
struct Link {
    QTemporaryDir dir;
    ManualClock clock;
    // Declared after dir, so the preferences path lies inside a temporary folder that already
    // exists.
    PreferencesStore prefs{dir.filePath(QStringLiteral("preferences.cbor"))};
    QList<SentDatagram> sent;
    // Set by the socket factory; the Links built with listen false never call receive(), which
    // dereferences it.
    FakeUdpSocket* socket = nullptr;
    // Declared last: its constructor receives clock and prefs, and its socket factory writes sent
    // and socket, all of which must already be constructed.
    BuzzerCommunicationService service;

    // bindError is handed to every fake socket the factory makes; bindFailureLeavesServiceIdle
    // passes it with listen false and starts listening itself.
    explicit Link(bool listen = true, QString bindError = {})
        : service(clock, prefs,
                  {1234, dir.path(), [this, bindError] {
                       // The fake socket records each datagram into sent, stamped with the manual
                       // clock's time.
                       auto s = std::make_unique<FakeUdpSocket>(clock, sent, bindError);
                       socket = s.get();
                       return s;
                   }}) {
        if (listen)
            runTask(service.startListening());
    }

    // Milliseconds since the manual clock's starting value, which linkLogFile shows as the stamp
    // of the first log line, so a fresh Link reads 0.
    qint64 t() const { return clock.msSinceEpoch() - 1'767'225'600'000; }
    void receive(const QByteArray& bytes, const QString& ip) { socket->deliver(bytes, ip); }
    // The 20 ms advance also moves the clock for every later timestamp; the returned buzzer is
    // simply the registry's last entry.
    BuzzerPtr registerBuzzer(int n) {
        receive(keepAlive(n), ipOf(n));
        clock.advance(20); // let the colour answer and its repeat go out
        return service.buzzers.last();
    }
    // "time:byte" for every datagram sent to ip, from index `from` on.
    QStringList to(const QString& ip, qsizetype from = 0) const {
        // Entries read "ms since clock start:first byte", e.g. "15:56" for a datagram starting
        // with byte 56 sent 15 ms in; later bytes are not compared.
        QStringList out;
        for (qsizetype i = from; i < sent.size(); ++i) {
            if (sent[i].ip == ip)
                out << QStringLiteral("%1:%2").arg(sent[i].atMs - 1'767'225'600'000).arg(int(quint8(sent[i].bytes.at(0))));
        }
        return out;
    }
    QString logText() const {
        QCoreApplication::sendPostedEvents(); // the log is flushed after the current operation
        QFile f(service.logFilePath());
        // A missing or unreadable log file yields an empty string, which makes every contains()
        // check fail.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

class TestBuzzerLink : public QObject {
    Q_OBJECT

private slots:
    // Info-level logging is switched off for all categories to keep the test output short.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }

    void unknownSendersWithoutMacAreNeverRegistered();
    void registrationNamesColoursAnswersAndAnnouncesAfterTheOperation();
    void registeringDatagramThatIsAPress_data();
    void registeringDatagramThatIsAPress();
    void knownBuzzer_ipChangeBatteryAndUnknownType();
    void pressesFromLockedAndDeactivatedBuzzers();
    void keepAliveAnswersFollowArmedDeactivatedAndResultState();

    void repeatAfter15msIsCancelledByANewerCommand();
    void deactivationBurstAndItsCancellation();
    void sendResetToAllPassesAndRebuiltSet();
    void blinkSuppressesKeepAliveAnswers();
    void timeoutBoundary();
    void spoofedSendersStopAtTheCap();
    void testBuzzers();

    void savedTeamNames();
    void withoutSocketCommandsAreOnlyLogged();
    void linkLogFile();
    void bindFailureLeavesServiceIdle();
};

// A flood of datagrams, each with a new MAC from a new address (spoofed): the registry stops
// at its cap with one log line, known buzzers go on working, and room comes free again once
// the spoofed ones time out.
void TestBuzzerLink::spoofedSendersStopAtTheCap() {
    Link link;
    const BuzzerPtr real = link.registerBuzzer(1);
    // Each i gives a distinct MAC, three of its bytes carrying i, sent from a distinct 10.x.y.z
    // address, so 1000 datagrams are 1000 would-be new buzzers.
    auto spoofed = [](int i) {
        return char(100) + QByteArray::fromHex("0200") + char(i >> 16) + char(i >> 8) + char(i) + char(0x7F) + char(50);
    };
    for (int i = 0; i < 1000; ++i)
        link.receive(spoofed(i), QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 0xFF).arg((i >> 8) & 0xFF).arg(i & 0xFF));
    // The registry holds exactly kMaxBuzzers, the real buzzer included, and only one "Registry
    // full" line is logged for all rejected senders.
    QCOMPARE(link.service.buzzers.size(), BuzzerCommunicationService::kMaxBuzzers);
    QCOMPARE(link.logText().count(QStringLiteral("Registry full")), 1);
    // The real buzzer is still found by its MAC, also from a new address, and by that address.
    link.service.gameStarted = true;
    QSignalSpy pressed(&link.service, &BuzzerCommunicationService::onBuzzerPressed);
    // The address was never seen before, so the match is by MAC, and the buzzer's address moves to
    // it.
    link.receive(pressOf(1), QStringLiteral("10.9.9.9"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(real->ipAddress, std::optional(QStringLiteral("10.9.9.9")));
    link.receive(char(101) + QByteArray(6, '\0'), QStringLiteral("10.9.9.9")); // no MAC: found by address
    QCoreApplication::sendPostedEvents();
    QCOMPARE(pressed.size(), 2);

    // The spoofed fall silent: after the time-out there is room again.
    link.clock.advance(BuzzerCommunicationService::kTimeoutMs - 5'000);
    // The flood was last heard near the start; kTimeoutMs - 5000 plus one cleanup period (35 s and
    // 10 s, as timeoutBoundary pins down) leaves it silent past the time-out, while this
    // keep-alive keeps the real buzzer fresh.
    link.receive(keepAlive(1), QStringLiteral("10.9.9.9"));
    link.clock.advance(BuzzerCommunicationService::kCleanupPeriodMs);
    QCOMPARE(link.service.buzzers.size(), 1);
    // With room free again a new MAC registers.
    link.registerBuzzer(2);
    QCOMPARE(link.service.buzzers.size(), 2);
}

void TestBuzzerLink::unknownSendersWithoutMacAreNeverRegistered() {
    Link link;
    // Every datagram of 1 to 6 bytes, of known and unknown types alike, is too short to hold a MAC
    // and must neither register nor be answered.
    for (int len = 1; len <= 6; ++len) {
        for (int type : {100, 101, 102, 7}) {
            QByteArray bytes(len, '\x11');
            bytes[0] = char(type);
            link.receive(bytes, QStringLiteral("10.0.0.9"));
        }
    }
    link.receive(char(100) + QByteArray(6, '\0') + char(50), QStringLiteral("10.0.0.9")); // zero MAC
    link.receive(QByteArray(), QStringLiteral("10.0.0.9"));
    QVERIFY(link.service.buzzers.isEmpty());
    QVERIFY(link.sent.isEmpty());

    // A zero MAC from a registered address is matched by address.
    auto b = link.registerBuzzer(9);
    // The 1 s advance makes the lastSeen update visible.
    link.clock.advance(1000);
    link.receive(char(100) + QByteArray(6, '\0') + char(33), ipOf(9));
    // No second buzzer is created; the existing one takes the battery value.
    QCOMPARE(link.service.buzzers.size(), 1);
    QCOMPARE(b->battery, std::optional(33));
    QCOMPARE(b->lastSeen, link.clock.now());
}

void TestBuzzerLink::registrationNamesColoursAnswersAndAnnouncesAfterTheOperation() {
    Link link;
    QSignalSpy added(&link.service, &BuzzerCommunicationService::onNewBuzzer);
    QSignalSpy changed(&link.service, &BuzzerCommunicationService::changed);
    // The battery 64 comes from the keep-alive; changed is emitted during the receive call itself.
    link.receive(keepAlive(1, 64), ipOf(1));
    QCOMPARE(added.count(), 0); // not from inside the receive handler
    QCOMPARE(changed.count(), 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(added.count(), 1);

    QCOMPARE(link.service.buzzers.size(), 1);
    const BuzzerPtr b = link.service.buzzers.first();
    QCOMPARE(b->name, QStringLiteral("Team 1"));
    QCOMPARE(b->color, kTeamPalette[0]);
    QCOMPARE(b->macAddress, std::optional(macText(1)));
    QCOMPARE(b->ipAddress, std::optional(ipOf(1)));
    QCOMPARE(b->battery, std::optional(64));
    QCOMPARE(added.first().first().value<BuzzerPtr>(), b);
    link.clock.advance(20);
    // Registration answers with the colour command (56) at once and repeats it 15 ms later.
    QCOMPARE(link.to(ipOf(1)), (QStringList{"0:56", "15:56"}));
    // The first datagram is compared byte for byte; its port 1234 comes from the service options.
    QCOMPARE(link.sent.first().bytes, QByteArray::fromHex("380000ff"));
    QCOMPARE(link.sent.first().port, quint16(1234));

    // Eleven buzzers: the eleventh wraps around the palette.
    for (int n = 2; n <= 11; ++n)
        link.registerBuzzer(n);
    // Names follow registry position, so the eleventh is Team 11; colours cycle through
    // kTeamPalette, so the eleventh gets entry 0 again and the fourth gets entry 3.
    QCOMPARE(link.service.buzzers.last()->name, QStringLiteral("Team 11"));
    QCOMPARE(link.service.buzzers.last()->color, kTeamPalette[0]);
    QCOMPARE(link.service.buzzers[3]->color, kTeamPalette[3]);
}

// Runs the press test twice, with the game armed and not armed.
void TestBuzzerLink::registeringDatagramThatIsAPress_data() {
    QTest::addColumn<bool>("armed");
    QTest::addRow("armed") << true;
    QTest::addRow("not armed") << false;
}

// A press from an unknown MAC registers the buzzer either way; only while armed does it also count
// as a press.
void TestBuzzerLink::registeringDatagramThatIsAPress() {
    QFETCH(bool, armed);
    Link link;
    link.service.gameStarted = armed;
    QSignalSpy pressed(&link.service, &BuzzerCommunicationService::onBuzzerPressed);
    link.receive(pressOf(4), ipOf(4));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(link.service.buzzers.size(), 1);
    QCOMPARE(pressed.count(), armed ? 1 : 0);
    link.clock.advance(20);
    // Armed: one raw [50], never repeated. Not armed: the colour with its repeat.
    QCOMPARE(link.to(ipOf(4)), armed ? QStringList{"0:50"} : (QStringList{"0:56", "15:56"}));
    // A press carries no battery byte, so the new buzzer has no battery value.
    QVERIFY(!link.service.buzzers.first()->battery.has_value());
}

void TestBuzzerLink::knownBuzzer_ipChangeBatteryAndUnknownType() {
    Link link;
    auto b = link.registerBuzzer(1);
    // A later keep-alive from the known MAC updates the battery to 70.
    link.receive(keepAlive(1, 70), ipOf(1));
    QCOMPARE(b->battery, std::optional(70));

    link.receive(keepAlive(1, 180), ipOf(1)); // above 100: unchanged
    QCOMPARE(b->battery, std::optional(70));
    link.receive(char(101) + macOf(1) + char(10), ipOf(1)); // a press's byte 7 is no battery
    QCOMPARE(b->battery, std::optional(70));

    // The 5 s advance lets the following type 103 datagram visibly refresh lastSeen; it changes
    // nothing else.
    link.clock.advance(5000);
    const qsizetype before = link.sent.size();
    link.receive(char(103) + macOf(1) + char(5) + "more", ipOf(1));
    QCOMPARE(b->lastSeen, link.clock.now());
    QCOMPARE(b->battery, std::optional(70));
    QCOMPARE(link.sent.size(), before); // no answer

    // Same MAC from a new address: the same buzzer, and commands follow it.
    link.receive(keepAlive(1), QStringLiteral("10.0.0.77"));
    QCOMPARE(link.service.buzzers.size(), 1);
    QCOMPARE(b->ipAddress, std::optional(QStringLiteral("10.0.0.77")));
    link.service.sendWinToBuzzer(b);
    QCOMPARE(link.sent.last().ip, QStringLiteral("10.0.0.77"));
    // QByteArray("4") is the single byte 52, the same first byte the win command shows in the
    // other tests, now sent to the new address.
    QCOMPARE(link.sent.last().bytes, QByteArray("4"));
}

void TestBuzzerLink::pressesFromLockedAndDeactivatedBuzzers() {
    Link link;
    auto a = link.registerBuzzer(1);
    auto b = link.registerBuzzer(2);
    link.service.gameStarted = true;
    QSignalSpy pressed(&link.service, &BuzzerCommunicationService::onBuzzerPressed);

    a->locked = true; // locked, address not deactivated: ignored without answer
    qsizetype mark = link.sent.size();
    link.receive(pressOf(1), ipOf(1));
    // mark was taken before both presses, so the same mark filters each address's datagrams.
    QCOMPARE(link.to(ipOf(1), mark), QStringList());

    link.service.deactivatedIps.insert(ipOf(2)); // deactivated: [55] again, no event
    link.receive(pressOf(2), ipOf(2));
    // The deactivated buzzer gets 55 at once, stamped with the current time.
    QCOMPARE(link.to(ipOf(2), mark), QStringList{QStringLiteral("%1:55").arg(link.t())});
    QCoreApplication::sendPostedEvents();
    QCOMPARE(pressed.count(), 0);

    link.service.deactivatedIps.clear();
    // Out of the deactivated set, the same press counts and the signal carries buzzer b.
    link.receive(pressOf(2), ipOf(2));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().first().value<BuzzerPtr>(), b);
    // Both ignored presses are still logged together with the flags that decided them.
    QVERIFY(link.logText().contains(QStringLiteral("[BuzzerComm] buttonPressed: Team 1 locked=true deactivated=false gameStarted=true")));
    QVERIFY(link.logText().contains(QStringLiteral("[BuzzerComm] buttonPressed: Team 2 locked=false deactivated=true gameStarted=true")));
}

void TestBuzzerLink::keepAliveAnswersFollowArmedDeactivatedAndResultState() {
    Link link;
    auto b = link.registerBuzzer(1);
    QSignalSpy changed(&link.service, &BuzzerCommunicationService::changed);
    // answerTo sends one keep-alive, waits 20 ms for any repeat, and returns the first byte of
    // everything sent meanwhile.
    auto answerTo = [&]() {
        const qsizetype mark = link.sent.size();
        link.receive(keepAlive(1), ipOf(1));
        link.clock.advance(20);
        QStringList bytes;
        for (qsizetype i = mark; i < link.sent.size(); ++i)
            bytes << QString::number(int(quint8(link.sent[i].bytes.at(0))));
        return bytes;
    };
    QCOMPARE(answerTo(), (QStringList{"56", "56"})); // not armed: colour (repeated)
    link.service.gameStarted = true;
    // Armed answers are a single 50 with no repeat; a deactivated address gets 55 instead.
    QCOMPARE(answerTo(), QStringList{"50"});
    link.service.deactivatedIps.insert(ipOf(1));
    QCOMPARE(answerTo(), QStringList{"55"});
    link.service.deactivatedIps.clear();

    link.service.sendWinToBuzzer(b);
    link.clock.advance(20);
    QCOMPARE(answerTo(), QStringList()); // showing its result: no answer
    link.service.sendLoseToBuzzer(b);
    link.clock.advance(20);
    QCOMPARE(answerTo(), QStringList());
    link.service.sendColorToBuzzer(b); // any other command ends the result display
    link.clock.advance(20);
    QCOMPARE(answerTo(), QStringList{"50"});

    // clearDeactivated also ends the result display started by sendWinToBuzzer, so the next
    // keep-alive is answered with 50 again.
    link.service.sendWinToBuzzer(b);
    link.service.clearDeactivated();
    link.clock.advance(20);
    QCOMPARE(answerTo(), QStringList{"50"});
    QVERIFY(changed.count() >= 6); // every keep-alive notifies
}

void TestBuzzerLink::repeatAfter15msIsCancelledByANewerCommand() {
    Link link;
    auto b = link.registerBuzzer(1);
    const qsizetype mark = link.sent.size();
    const qint64 t0 = link.t();
    // The win at t0 (52) would repeat at t0 + 15; the colour at t0 + 10 cancels that repeat and
    // brings its own at t0 + 25.
    link.service.sendWinToBuzzer(b);
    link.clock.advance(10);
    link.service.sendColorToBuzzer(b);
    link.clock.advance(100);
    QCOMPARE(link.to(ipOf(1), mark),
             (QStringList{QStringLiteral("%1:52").arg(t0), QStringLiteral("%1:56").arg(t0 + 10),
                          QStringLiteral("%1:56").arg(t0 + 25)}));
}

void TestBuzzerLink::deactivationBurstAndItsCancellation() {
    Link link;
    auto a = link.registerBuzzer(1);
    auto b = link.registerBuzzer(2);
    qsizetype mark = link.sent.size();
    qint64 t0 = link.t();

    // The address joins deactivatedIps at once, and 55 goes out at 0, 20, 80, 250, 600 and 1200
    // ms.
    link.service.sendDeactivateToBuzzer(a);
    QVERIFY(link.service.deactivatedIps.contains(ipOf(1)));
    link.clock.advance(2000);
    QStringList expected;
    for (int d : {0, 20, 80, 250, 600, 1200})
        expected << QStringLiteral("%1:55").arg(t0 + d);
    QCOMPARE(link.to(ipOf(1), mark), expected);

    // A colour command 100 ms after the deactivation cuts the burst short.
    mark = link.sent.size();
    t0 = link.t();
    // The colour at 100 ms drops the pending 55s at 250, 600 and 1200 and is itself repeated at
    // 115.
    link.service.sendDeactivateToBuzzer(b);
    link.clock.advance(100);
    link.service.sendColorToBuzzer(b);
    link.clock.advance(2000);
    QCOMPARE(link.to(ipOf(2), mark),
             (QStringList{QStringLiteral("%1:55").arg(t0), QStringLiteral("%1:55").arg(t0 + 20),
                          QStringLiteral("%1:55").arg(t0 + 80), QStringLiteral("%1:56").arg(t0 + 100),
                          QStringLiteral("%1:56").arg(t0 + 115)}));

    // Leaving the deactivated set also stops the remaining datagrams.
    mark = link.sent.size();
    t0 = link.t();
    // clearDeactivated at 50 ms leaves only the datagrams already sent at 0 and 20.
    link.service.sendDeactivateToBuzzer(a);
    link.clock.advance(50);
    link.service.clearDeactivated();
    link.clock.advance(2000);
    QCOMPARE(link.to(ipOf(1), mark), (QStringList{QStringLiteral("%1:55").arg(t0), QStringLiteral("%1:55").arg(t0 + 20)}));
}

void TestBuzzerLink::sendResetToAllPassesAndRebuiltSet() {
    Link link;
    auto a = link.registerBuzzer(1);
    auto b = link.registerBuzzer(2);
    auto c = link.registerBuzzer(3);
    link.service.addTestBuzzers(); // no address: never sent to, never in the set
    link.service.gameStarted = false;
    // b is locked, a deactivated and c showing a result before the reset begins.
    b->locked = true;
    link.service.deactivatedIps.insert(ipOf(1));
    link.service.resultIps.insert(ipOf(3));
    const qsizetype mark = link.sent.size();
    const qint64 t0 = link.t();

    // Called with true, it sets gameStarted and empties both sets before any datagram goes out;
    // passes at 150 and 400 ms each send a command twice, 15 ms apart, then buzzers not
    // deactivated get the colour at 600 and 615.
    auto task = link.service.sendResetToAll(true);
    QVERIFY(link.service.gameStarted);
    QVERIFY(link.service.deactivatedIps.isEmpty());
    QVERIFY(link.service.resultIps.isEmpty());
    // A deactivation during the first 150 ms (a press elsewhere) makes pass A send `last`.
    link.clock.advance(100);
    link.service.sendDeactivateToBuzzer(c);
    link.clock.advance(1000);
    QVERIFY(task.isReady());

    auto at = [&](int d, int cmd) { return QStringLiteral("%1:%2").arg(t0 + d).arg(cmd); };
    // a, not locked, gets 51 in both passes and then the colour.
    QCOMPARE(link.to(ipOf(1), mark), (QStringList{at(150, 51), at(165, 51), at(400, 51), at(415, 51), at(600, 56), at(615, 56)}));
    // The locked b gets 55 in both passes, no colour, and ends up deactivated.
    QCOMPARE(link.to(ipOf(2), mark), (QStringList{at(150, 55), at(165, 55), at(400, 55), at(415, 55)}));
    // c: its deactivation burst (100, 120) is cut by pass A's `last` at 150.
    QCOMPARE(link.to(ipOf(3), mark), (QStringList{at(100, 55), at(120, 55), at(150, 55), at(165, 55), at(400, 55), at(415, 55)}));
    // Exactly b and c remain deactivated; a's entry was cleared at the start.
    QCOMPARE(link.service.deactivatedIps, (QSet<QString>{ipOf(2), ipOf(3)}));
    QVERIFY(link.service.gameStarted);
    // The count of 7 includes the four buzzers from addTestBuzzers.
    QVERIFY(link.logText().contains(QStringLiteral("sendResetToAll: start — 7 buzzers")));
    QVERIFY(link.logText().contains(QStringLiteral("sendResetToAll: done — deactivated=2")));
    Q_UNUSED(a);
}

void TestBuzzerLink::blinkSuppressesKeepAliveAnswers() {
    Link link;
    auto a = link.registerBuzzer(1);
    link.registerBuzzer(2);
    link.service.gameStarted = true;
    link.service.deactivatedIps.insert(ipOf(2));
    const qsizetype mark = link.sent.size();
    const qint64 t0 = link.t();
    // The counter is read before blinking to show that the blink's raw datagrams do not advance
    // it.
    const int counter = link.service.sendCounters.value(ipOf(1));
    // isBlinking is set synchronously; the blink sends 54 at 0 and 80 ms, then the closing 51 at
    // 2080 and 2230 ms, and has finished by 2500 ms.
    auto task = link.service.blinkBuzzer(a);
    QVERIFY(link.service.isBlinking);
    link.clock.advance(1000);
    link.receive(keepAlive(1), ipOf(1)); // no [50] while blinking
    link.receive(keepAlive(2), ipOf(2)); // deactivated: still [55]
    link.clock.advance(1500);
    QVERIFY(task.isReady());
    QVERIFY(!link.service.isBlinking);
    QCOMPARE(link.to(ipOf(1), mark), (QStringList{QStringLiteral("%1:54").arg(t0), QStringLiteral("%1:54").arg(t0 + 80),
                                                  QStringLiteral("%1:51").arg(t0 + 2080), QStringLiteral("%1:51").arg(t0 + 2230)}));
    QCOMPARE(link.to(ipOf(2), mark), QStringList{QStringLiteral("%1:55").arg(t0 + 1000)});
    QCOMPARE(link.service.sendCounters.value(ipOf(1)), counter); // raw sends leave the counters alone

    // A verdict sent during the blink is not wiped by the blink's closing reset.
    const qsizetype mark2 = link.sent.size();
    const qint64 t1 = link.t();
    // This blink is interrupted at 800 ms by a win: the 52 and its repeat at 815 go out, and the
    // closing 51s are not sent.
    auto second = link.service.blinkBuzzer(a);
    link.clock.advance(800);
    link.service.sendWinToBuzzer(a);
    link.clock.advance(2000);
    QVERIFY(second.isReady());
    QCOMPARE(link.to(ipOf(1), mark2), (QStringList{QStringLiteral("%1:54").arg(t1), QStringLiteral("%1:54").arg(t1 + 80),
                                                   QStringLiteral("%1:52").arg(t1 + 800), QStringLiteral("%1:52").arg(t1 + 815)}));
}

void TestBuzzerLink::timeoutBoundary() {
    Link link; // listening since t=0: checks at 10 s, 20 s, 30 s, 40 s ...
    // Buzzer 1 is last seen at 4.9 s, buzzer 2 at 5.0 s.
    link.clock.advance(4900);
    link.receive(keepAlive(1), ipOf(1)); // silent 35.1 s at the 40 s check
    link.clock.advance(100);
    link.receive(keepAlive(2), ipOf(2)); // silent exactly 35 s at the 40 s check
    QSignalSpy changed(&link.service, &BuzzerCommunicationService::changed);
    // At 39.999 s both remain; the check at exactly 40 s removes only buzzer 1, so removal needs
    // more than 35 s of silence, not exactly 35 s.
    link.clock.advance(40000 - 5000 - 1);
    QCOMPARE(link.service.buzzers.size(), 2);
    link.clock.advance(1);
    QCOMPARE(link.service.buzzers.size(), 1);
    QCOMPARE(link.service.buzzers.first()->ipAddress, std::optional(ipOf(2)));
    QVERIFY(changed.count() >= 1);
    // At the 50 s check buzzer 2 has been silent 45 s and goes too.
    link.clock.advance(10000);
    QVERIFY(link.service.buzzers.isEmpty());
}

void TestBuzzerLink::testBuzzers() {
    Link link;
    QSignalSpy added(&link.service, &BuzzerCommunicationService::onNewBuzzer);
    QSignalSpy changed(&link.service, &BuzzerCommunicationService::changed);
    link.clock.advance(3000);
    // Four test buzzers come with one changed signal but four onNewBuzzer signals once posted
    // events run.
    link.service.addTestBuzzers();
    QCOMPARE(changed.count(), 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(added.count(), 4);
    QCOMPARE(link.service.buzzers.size(), 4);
    QCOMPARE(link.service.buzzers[2]->name, QStringLiteral("Team 3"));
    QCOMPARE(link.service.buzzers[2]->color, kTeamPalette[2]);
    // They have neither address nor MAC, so every command to them, including a blink run to
    // completion, sends nothing.
    QVERIFY(!link.service.buzzers[2]->ipAddress && !link.service.buzzers[2]->macAddress);
    for (const auto& b : link.service.buzzers) {
        link.service.sendColorToBuzzer(b);
        link.service.sendDeactivateToBuzzer(b);
        runTask(link.service.blinkBuzzer(b));
    }
    QVERIFY(link.sent.isEmpty());
    // Added at 3 s, they are silent 37 s at the 40 s check and are removed like any other buzzer.
    link.clock.advance(37000); // the 40 s check: silent 37 s
    QVERIFY(link.service.buzzers.isEmpty());
}

void TestBuzzerLink::savedTeamNames() {
    Link link;
    // Names are saved per MAC text; buzzer 3 gets an empty saved name.
    runTask(link.service.saveBuzzerName(macText(2), QStringLiteral("Die Füchse")));
    runTask(link.service.saveBuzzerName(macText(3), QString()));
    link.registerBuzzer(1);
    auto b = link.registerBuzzer(2);
    auto c = link.registerBuzzer(3);
    QCOMPARE(b->name, QStringLiteral("Die Füchse"));
    QCOMPARE(c->name, QStringLiteral("Team 3")); // an empty saved name never replaces the default

    // After a time-out it comes back with the current registry size's number and colour,
    // but with its saved name.
    link.clock.advance(60000);
    // After 60 s every buzzer has timed out.
    QVERIFY(link.service.buzzers.isEmpty());
    // Buzzer 5 registers first this time, so buzzer 2 comes back second and gets palette entry 1.
    link.registerBuzzer(5);
    auto again = link.registerBuzzer(2);
    QCOMPARE(again->name, QStringLiteral("Die Füchse"));
    QCOMPARE(again->color, kTeamPalette[1]);
    // A MAC with no saved name yields an empty optional.
    QCOMPARE(runTask(link.service.loadBuzzerName(macText(9))), std::optional<QString>());
}

void TestBuzzerLink::withoutSocketCommandsAreOnlyLogged() {
    Link link(false);
    // Without listening there is no socket, so the receive handler is called directly; it still
    // registers the buzzer.
    link.service._handleReceivedData(keepAlive(1), ipOf(1));
    auto b = link.service.buzzers.first();
    link.service.sendWinToBuzzer(b);
    link.clock.advance(100);
    // The win command sends nothing but is written to the log with its command byte and target.
    QVERIFY(link.sent.isEmpty());
    QVERIFY(link.logText().contains(QStringLiteral("[BuzzerComm] → cmd=52 to 10.0.0.1")));
}

void TestBuzzerLink::linkLogFile() {
    Link link;
    auto b = link.registerBuzzer(1);
    link.service.gameStarted = true;
    link.receive(keepAlive(1), ipOf(1)); // [50] is never logged
    // An address that is not an IP makes the send fail, and the failure is logged.
    b->ipAddress = QStringLiteral("not-an-ip");
    link.service.sendLoseToBuzzer(b);
    const QStringList lines = link.logText().split(u'\n', Qt::SkipEmptyParts);
    // The file starts with a header line; the second line is the listening message stamped with
    // the clock's raw start value.
    QVERIFY(lines.first().startsWith(QStringLiteral("=== BuzzerComm ")));
    QVERIFY(lines.first().endsWith(QStringLiteral(" ===")));
    QCOMPARE(lines[1], QStringLiteral("%1 [BuzzerComm] Listening on UDP :1234").arg(1'767'225'600'000));
    // Keep-alive answers (50) are left out of the log.
    QVERIFY(!link.logText().contains(QStringLiteral("cmd=50")));
    QVERIFY(link.logText().contains(QStringLiteral("[BuzzerComm] Send error → not-an-ip: ")));

    // A new run replaces the file.
    {
        // A file left from an earlier run is overwritten when listening starts.
        QTemporaryDir dir;
        QFile old(dir.filePath(QStringLiteral("buzzer_log.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old run\n");
        old.close();
        ManualClock clock;
        PreferencesStore prefs(dir.filePath(QStringLiteral("p.json")));
        QList<SentDatagram> sent;
        BuzzerCommunicationService service(clock, prefs, {1234, dir.path(), [&] { return std::make_unique<FakeUdpSocket>(clock, sent); }});
        runTask(service.startListening());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(!old.readAll().contains("old run"));
    }
    // An unwritable folder silently disables the log.
    {
        ManualClock clock;
        QTemporaryDir dir;
        PreferencesStore prefs(dir.filePath(QStringLiteral("p.json")));
        QList<SentDatagram> sent;
        // Listening still succeeds; only the log file is absent.
        BuzzerCommunicationService service(clock, prefs, {1234, QStringLiteral("/proc/pultara-no-such-dir"),
                                                          [&] { return std::make_unique<FakeUdpSocket>(clock, sent); }});
        runTask(service.startListening());
        QVERIFY(service.isListening);
        QVERIFY(!QFile::exists(service.logFilePath()));
    }
    // Over a long night the log stays bounded: at its cap the full file becomes buzzer_log.1.txt
    // (replacing the one before) and a new file starts with its header.
    {
        ManualClock clock;
        QTemporaryDir dir;
        PreferencesStore prefs(dir.filePath(QStringLiteral("p.json")));
        QList<SentDatagram> sent;
        FakeUdpSocket* socket = nullptr;
        BuzzerCommunicationService::Options options{1234, dir.path(), [&] {
                                                        auto s = std::make_unique<FakeUdpSocket>(clock, sent);
                                                        socket = s.get();
                                                        return s;
                                                    }};
        // A 4096-byte cap, so 400 logged lose commands, 20 ms apart, overflow it several times.
        options.logCapBytes = 4096;
        BuzzerCommunicationService service(clock, prefs, options);
        runTask(service.startListening());
        socket->deliver(keepAlive(1), ipOf(1));
        for (int i = 0; i < 400; ++i) {
            service.sendLoseToBuzzer(service.buzzers.first());
            clock.advance(20);
        }
        QCoreApplication::sendPostedEvents();
        // The rotated file must hold between 3000 and 4096 bytes, the current one stays within the
        // cap and starts with a fresh header, and only these two log files may exist.
        const QString previous = dir.filePath(QStringLiteral("buzzer_log.1.txt"));
        QVERIFY(QFile::exists(previous));
        QVERIFY(QFileInfo(service.logFilePath()).size() <= 4096);
        QVERIFY(QFileInfo(previous).size() <= 4096);
        QVERIFY(QFileInfo(previous).size() > 3000);
        QFile current(service.logFilePath());
        QVERIFY(current.open(QIODevice::ReadOnly));
        QVERIFY(current.readLine().startsWith("=== BuzzerComm "));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("buzzer_log*")}, QDir::Files).size(), 2);
    }
}

void TestBuzzerLink::bindFailureLeavesServiceIdle() {
    // The fake socket fails to bind with this message; listen is false so the test starts
    // listening itself after attaching the spy.
    Link link(false, QStringLiteral("Address already in use"));
    QSignalSpy changed(&link.service, &BuzzerCommunicationService::changed);
    runTask(link.service.startListening());
    QVERIFY(!link.service.isListening);
    QVERIFY(link.logText().contains(QStringLiteral("[BuzzerComm] Failed to start: Address already in use")));
    // With binding failed, the time-out check timer never starts, so the manual clock has no
    // timers pending.
    link.clock.advance(60000); // no time-out check runs
    QCOMPARE(link.clock.pendingTimers(), 0);
}

QTEST_GUILESS_MAIN(TestBuzzerLink)
#include "test_buzzer_link.moc"
