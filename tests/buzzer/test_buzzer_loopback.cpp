// The link service against simulated buzzers over real UDP on loopback. Time-outs and
// repeats run on the manual clock; only the datagrams travel for real.
#include <QTemporaryDir>
#include <QtTest>

#include "free_udp_port.h"
#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "services/buzzer_communication_service.h"
#include "simulated_buzzer.h"
#include "task_helpers.h"

class TestBuzzerLoopback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void fourSimulatedBuzzersThroughAQuestion();
};

void TestBuzzerLoopback::fourSimulatedBuzzersThroughAQuestion() {
    QTemporaryDir dir;
    ManualClock clock;
    PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
    const quint16 port = freeUdpPort();
    BuzzerCommunicationService link(clock, prefs, {port, dir.path(), {}});
    runTask(link.startListening());
    QVERIFY(link.isListening);

    std::vector<std::unique_ptr<SimulatedBuzzer>> sims;
    for (int i = 1; i <= 4; ++i) {
        auto sim = std::make_unique<SimulatedBuzzer>(i, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 1)), port,
                                                     QHostAddress::LocalHost, port);
        QVERIFY(sim->open());
        sims.push_back(std::move(sim));
    }
    auto allSend = [&](auto fn) {
        for (auto& s : sims)
            fn(*s);
    };

    // Registration: each gets its team colour on its LED.
    allSend([](SimulatedBuzzer& s) { s.sendKeepAlive(); });
    QTRY_COMPARE(link.buzzers.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto& b = link.buzzers[i];
        QCOMPARE(b->macAddress, std::optional(sims[i]->mac()));
        QCOMPARE(b->ipAddress, std::optional(sims[i]->ip()));
        QCOMPARE(b->battery, std::optional(sims[i]->battery()));
    }
    clock.advance(20);
    for (int i = 0; i < 4; ++i) {
        const LedRgb rgb = ledRgbForColor(kTeamPalette[i]);
        QTRY_VERIFY(sims[i]->color().has_value());
        QCOMPARE(*sims[i]->color(), (std::array<int, 3>{rgb.red, rgb.green, rgb.blue}));
        QTRY_COMPARE(sims[i]->receivedCommands(), (QList<int>{56, 56}));
    }

    // Armed: the keep-alives are answered with ready.
    auto reset = link.sendResetToAll();
    clock.advance(700);
    QVERIFY(reset.isReady());
    for (auto& s : sims) // two passes of reset, then the colour, each repeated once
        QTRY_COMPARE(s->receivedCommands(), (QList<int>{56, 56, 51, 51, 51, 51, 56, 56}));
    allSend([](SimulatedBuzzer& s) { s.clearReceived(); s.sendKeepAlive(); });
    for (auto& s : sims)
        QTRY_COMPARE(s->receivedCommands(), QList<int>{50});

    // Buzzer 2 presses; the others are deactivated and stay out even when they press.
    QList<BuzzerPtr> presses;
    connect(&link, &BuzzerCommunicationService::onBuzzerPressed, this, [&](BuzzerPtr b) { presses << b; });
    sims[1]->press();
    QTRY_COMPARE(presses.size(), 1);
    QCOMPARE(presses.first(), link.buzzers[1]);
    link.gameStarted = false;
    for (int i : {0, 2, 3})
        link.sendDeactivateToBuzzer(link.buzzers[i]);
    clock.advance(1300);
    for (int i : {0, 2, 3}) {
        QTRY_COMPARE(sims[i]->led(), SimulatedBuzzer::Led::Deactivated);
        QTRY_COMPARE(sims[i]->receivedCommands().count(55), 6);
    }
    sims[0]->press();
    QTRY_COMPARE(sims[0]->receivedCommands().count(55), 7);
    QCOMPARE(presses.size(), 1);

    // Judged right: green; then the next question re-arms everybody.
    link.sendWinToBuzzer(link.buzzers[1]);
    clock.advance(20);
    QTRY_COMPARE(sims[1]->receivedCommands().mid(sims[1]->receivedCommands().size() - 2), (QList<int>{52, 52}));
    QCOMPARE(sims[1]->led(), SimulatedBuzzer::Led::Win);
    allSend([](SimulatedBuzzer& s) { s.clearReceived(); });
    auto next = link.sendResetToAll();
    clock.advance(700);
    QVERIFY(next.isReady());
    for (auto& s : sims) {
        QTRY_COMPARE(s->receivedCommands().size(), 6);
        QCOMPARE(s->led(), SimulatedBuzzer::Led::Color);
    }

    // Buzzer 4 falls silent; the others keep sending. It is dropped at the first check after 35 s.
    for (int step = 0; step < 5; ++step) {
        for (int i : {0, 1, 2})
            sims[i]->sendKeepAlive();
        QTest::qWait(30);
        QCoreApplication::processEvents();
        clock.advance(9000);
    }
    QTRY_COMPARE(link.buzzers.size(), 3);
    for (const auto& b : link.buzzers)
        QVERIFY(b->macAddress != sims[3]->mac());
}

QTEST_GUILESS_MAIN(TestBuzzerLoopback)
#include "test_buzzer_loopback.moc"
