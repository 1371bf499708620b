// Phones and hardware buzzers together: 30 phone clients (WebSockets) and 30 simulated UDP
// buzzers on loopback against Pultara's link, engine and phone server in a child process.
//   1. A phone presses: time from its press frame leaving the client to the deactivation
//      reaching the last other buzzer (UDP [55] and the phones' "locked"), p50/p99.
//   2. The host's CPU per 1,000 keep-alive messages from phones.
//   3. With Chromium installed: the real page in the headless browser, time from its press to
//      the page showing the host's answer.
// Last line: p99_ms=<value of 1>.
//
//   web_buzzers [rounds, default 300]
#include <chrono>
#include <cstring>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QWebSocket>

#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/wifi_info.h"
#include "providers/game_provider.h"
#include "services/audio_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"
#include "services/web_buzzer_server.h"

#include "bench_support.h"
#include "headless_browser.h"

namespace {

using namespace bench;
using SteadyClock = std::chrono::steady_clock;
// Each round's presser cycles through the phones with round % kPhones, so with 300 rounds every
// phone presses ten times.
constexpr int kPhones = 30;
constexpr int kHardware = 30;

// ---- the host under test (child process) ------------------------------------------------------

int serve(int argc, char** argv, quint16 port) {
    // The host runs in its own process. It prints one line, "ready <web port> <pin>", and then
    // answers each stdin line with one line: "cpu" gives the host's CPU time, and anything else
    // arms the next round and answers "ok".
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    QTemporaryDir dir;
    RealClock clock;
    PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
    BuzzerCommunicationService link(clock, prefs, {port, QString(), {}});
    AudioService audio([] { return std::make_unique<SilentPlayer>(); });
    SettingsService settings(prefs);
    FixedWifiInfo wifi(QStringLiteral("Pultara"), QStringLiteral("127.0.0.1"));
    NetworkService network(wifi, QStringLiteral("Pultara"));
    GameProvider game({audio, link, settings, network, prefs, clock});
    auto connect = game.checkAndConnectNetwork();
    WebBuzzerServer::Options options;
    options.address = QHostAddress::LocalHost;
    // Port 0 lets the system choose the web port; the parent learns it only from the ready line.
    options.port = 0;
    options.pressesPerSecond = 1000; // the bench presses far faster than any finger
    WebBuzzerServer phones(clock, link, options);
    // Failing here returns before the ready line is printed, so the parent reports that the host
    // did not start.
    if (!link.isListening || !phones.start())
        return 1;
    // As the program does: the phone whose press the engine took is told at once.
    QString lastTurn;
    // lastTurn holds the address last told its turn. A change that leaves the same active address
    // sends nothing. With no active buzzer or no address, the new address is an empty QString.
    QObject::connect(&game, &GameProvider::changed, &app, [&] {
        const QString address = game.activeBuzzer && game.activeBuzzer->ipAddress ? *game.activeBuzzer->ipAddress : QString();
        if (address != lastTurn) {
            phones.endTurn(lastTurn);
            phones.tellTurn(address);
            lastTurn = address;
        }
    });
    Question q;
    q.questionText = QStringLiteral("Wer drückt zuerst?");
    game.loadQuestions({q}, QStringLiteral("Bench"));
    auto start = game.startGame();
    // The parent splits this line on spaces and needs all three fields.
    std::printf("ready %d %s\n", phones.port(), qPrintable(phones.pin()));
    std::fflush(stdout);
    // Watching stdin through the event loop keeps the link and the phone server running between
    // commands.
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, &app, [&] {
        char line[32] = {};
        // fgets fails once the parent closes its write channel at the end, and the host then
        // leaves its event loop.
        if (!std::fgets(line, sizeof(line), stdin)) {
            app.quit();
            return;
        }
        if (std::strncmp(line, "cpu", 3) == 0) {
            std::printf("%.3f\n", cpuMs());
        } else {
            // Next round at once (without the engine's 0.6 s reset sequence): nobody answering,
            // nobody out, every buzzer told [51].
            armNextRound(game, link);
            // The reset goes to every registered buzzer, hardware and phone alike, so each UDP
            // buzzer starts the round reset.
            for (const BuzzerPtr& b : link.buzzers)
                link._sendToBuzzer(b, BuzzerCommand::reset);
            // Exactly one answer line per command keeps the parent's command(), which reads one
            // line, in step.
            std::printf("ok\n");
        }
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// ---- load side ----------------------------------------------------------------------------------

struct PhoneClient {
    explicit PhoneClient(const QString& origin) : socket(origin) {}
    QWebSocket socket;
    QString state;
    // lockedAt is set only on the first "locked" of a round; main clears locked before each press.
    SteadyClock::time_point lockedAt;
    bool locked = false;
};

// This differs from spinUntil in having no condition. It handles events in steps of at most 1 ms
// until the time is up, so socket traffic is served while waiting.
void spinFor(int ms) {
    const auto until = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

} // namespace

int main(int argc, char** argv) {
    // In serve mode argv[3] is the UDP port and argv[2] is not read.
    if (argc >= 4 && std::strcmp(argv[1], "--serve") == 0)
        return serve(argc, argv, static_cast<quint16>(std::atoi(argv[3])));
    QCoreApplication app(argc, argv);
    // A requested count below 20 is raised to 20, so "5" runs 20 rounds.
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
    // The parent picks the UDP port before the host starts, so the host's link and the simulated
    // buzzers agree on it.
    const quint16 port = freeUdpPort();

    QProcess host;
    host.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QStringLiteral("pultara"), QString::number(port)});
    host.waitForReadyRead(15000);
    const QList<QByteArray> ready = host.readLine().trimmed().split(' ');
    if (ready.size() < 3 || ready[0] != "ready") {
        std::fprintf(stderr, "the host did not start\n");
        return 1;
    }
    const int webPort = ready[1].toInt();
    const QString pin = QString::fromLatin1(ready[2]);
    // command writes one line and waits in steps of up to 5 s until a whole answer line is there.
    auto command = [&](const QByteArray& line) {
        host.write(line + '\n');
        while (!host.canReadLine())
            host.waitForReadyRead(5000);
        return host.readLine().trimmed();
    };

    BuzzerSockets hardware(kHardware, port);
    // Kind 100 is the same datagram sent as a keep-alive between rounds; here it makes each of the
    // 30 sockets known to the link.
    for (int i = 0; i < kHardware; ++i)
        hardware.send(i, 100);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(webPort);
    std::vector<std::unique_ptr<PhoneClient>> phones;
    for (int i = 0; i < kPhones; ++i) {
        auto phone = std::make_unique<PhoneClient>(origin);
        PhoneClient* raw = phone.get();
        // Only "state" messages matter. The time of the first "locked" is what the latency is
        // taken from.
        QObject::connect(&raw->socket, &QWebSocket::textMessageReceived, [raw](const QString& text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            if (m.value(QLatin1String("type")).toString() != QLatin1String("state"))
                return;
            raw->state = m.value(QLatin1String("state")).toString();
            if (raw->state == QLatin1String("locked") && !raw->locked) {
                raw->locked = true;
                raw->lockedAt = SteadyClock::now();
            }
        });
        raw->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(webPort)));
        phones.push_back(std::move(phone));
    }
    // The wait ends after 10 s even if not all phones are connected.
    spinUntil([&] {
        return std::all_of(phones.begin(), phones.end(), [](const auto& p) { return p->socket.state() == QAbstractSocket::ConnectedState; });
    }, 10000);
    for (int i = 0; i < kPhones; ++i) {
        // The id is the phone's number in 32 hex digits padded with zeros. Phone 0 gets 31 zeros
        // followed by "1" and the name "Handy 1".
        phones[size_t(i)]->socket.sendTextMessage(
            QStringLiteral("{\"type\":\"join\",\"id\":\"%1\",\"name\":\"Handy %2\",\"pin\":\"%3\"}").arg(i + 1, 32, 16, QLatin1Char('0')).arg(i + 1).arg(pin));
    }
    // The joins get 800 ms to register before "next" arms the first round.
    spinFor(800);
    command("next");
    spinFor(300);

    // 1. A phone presses; the deactivation must reach every other phone and hardware buzzer.
    std::vector<double> latencies;
    int incomplete = 0;
    for (int round = 0; round < rounds; ++round) {
        const int presser = round % kPhones;
        for (auto& p : phones)
            p->locked = false;
        std::vector<bool> gotLast(kHardware, false);
        std::vector<SteadyClock::time_point> at(kHardware);
        const auto t0 = SteadyClock::now();
        phones[size_t(presser)]->socket.sendTextMessage(QStringLiteral("{\"type\":\"press\"}"));
        // Flushing sends the frame at once, so t0 is close to the moment the press leaves the
        // client.
        phones[size_t(presser)]->socket.flush();
        // A round that has not reached everyone within 300 ms counts as incomplete and adds no
        // latency.
        const auto limit = t0 + std::chrono::milliseconds(300);
        bool complete = false;
        while (!complete && SteadyClock::now() < limit) {
            hardware.drain(0, [&](int i, unsigned char c, SteadyClock::time_point now) {
                // Only the first 55 per hardware buzzer is timed; repeats within the round are
                // ignored.
                if (c == 55 && !gotLast[size_t(i)]) {
                    gotLast[size_t(i)] = true;
                    at[size_t(i)] = now;
                }
            });
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            complete = std::all_of(gotLast.begin(), gotLast.end(), [](bool b) { return b; });
            // The round is complete once every hardware buzzer has had its 55 and every phone
            // except the presser has seen "locked".
            for (int i = 0; i < kPhones && complete; ++i)
                complete = i == presser || phones[size_t(i)]->locked;
        }
        if (!complete) {
            ++incomplete;
        } else {
            // The latency is the latest of all these arrival times minus t0. If the last hardware
            // 55 comes at 4.2 ms and a phone locks at 5.1 ms, the round records 5.1 ms.
            SteadyClock::time_point last = t0;
            for (const auto& t : at)
                last = std::max(last, t);
            for (int i = 0; i < kPhones; ++i) {
                if (i != presser)
                    last = std::max(last, phones[size_t(i)]->lockedAt);
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(last - t0).count());
        }
        // "next" arms the following round, and 60 ms give the resets time to arrive.
        command("next");
        spinFor(60);
        // Keep-alives from the hardware between rounds, as in a real room.
        for (int k = 0; k < 3; ++k)
            hardware.send((round * 3 + k) % kHardware, 100);
        // Draining here removes this round's leftovers, so a stale 55 cannot count in the next
        // round.
        hardware.drain(0, [](int, unsigned char, SteadyClock::time_point) {});
    }
    const double p50 = percentile(latencies, 0.50);
    const double p99 = percentile(latencies, 0.99);
    std::printf("phone press -> last deactivation (%d phones + %d UDP buzzers): p50_ms=%.2f p99_ms=%.2f rounds=%d incomplete=%d\n",
                kPhones, kHardware, p50, p99, rounds, incomplete);

    // 2. The host's CPU per 1,000 keep-alive messages from phones.
    const double before = command("cpu").toDouble();
    // The 20,000 messages come to about 667 per phone. Handling events every 200 sends lets the
    // sockets write their queues.
    constexpr int kAlives = 20'000;
    for (int i = 0; i < kAlives; ++i) {
        phones[size_t(i % kPhones)]->socket.sendTextMessage(QStringLiteral("{\"type\":\"alive\",\"visible\":true,\"battery\":77}"));
        if (i % 200 == 0)
            QCoreApplication::processEvents();
    }
    for (auto& p : phones)
        p->socket.flush();
    spinFor(1500);
    const double after = command("cpu").toDouble();
    // The same wait without messages, to take the host's idle work out.
    const double idleBefore = command("cpu").toDouble();
    spinFor(1500);
    const double idleAfter = command("cpu").toDouble();
    // The formula takes out the idle work and scales to 1,000 messages. A 300 ms busy difference
    // with 20 ms idle gives 280 × 1000 / 20000 = 14 ms.
    std::printf("host CPU per 1,000 phone keep-alives: %.2f ms\n", ((after - before) - (idleAfter - idleBefore)) * 1000.0 / kAlives);

    // 3. The real page in a headless browser: press -> the page shows the host's answer.
    if (!HeadlessBrowser::executable().isEmpty()) {
        HeadlessBrowser browser;
        QString error;
        if (browser.start(&error) && browser.open(QUrl(origin + QStringLiteral("/")))) {
            // The trailing true gives evaluate a plain value to return instead of the last
            // assignment.
            browser.evaluate(QStringLiteral("document.getElementById('name').value='Browser';document.getElementById('pin').value='%1';true").arg(pin));
            browser.tap(QStringLiteral("joinButton"));
            // A non-empty state from the page means it has joined.
            HeadlessBrowser::waitFor([&] { return !browser.evaluate(QStringLiteral("pultara.state()")).toString().isEmpty(); }, 5000);
            std::vector<double> acks;
            // In each of the 40 presses, "next" arms a round and the page must show "ready" before
            // the tap.
            for (int i = 0; i < 40; ++i) {
                command("next");
                HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.state()")).toString() == QLatin1String("ready"); }, 3000);
                browser.tap(QStringLiteral("buzzer"));
                // The page measures lastAckMs itself; only numeric values are kept, so n can be
                // below 40.
                HeadlessBrowser::waitFor([&] { return browser.evaluate(QStringLiteral("pultara.lastAckMs")).isDouble(); }, 3000);
                const QJsonValue ack = browser.evaluate(QStringLiteral("pultara.lastAckMs"));
                if (ack.isDouble())
                    acks.push_back(ack.toDouble());
            }
            std::printf("browser: press -> page shows the answer: p50_ms=%.1f p99_ms=%.1f (n=%zu)\n", percentile(acks, 0.5),
                        percentile(acks, 0.99), acks.size());
        } else {
            std::printf("browser: not measured (%s)\n", qPrintable(error));
        }
    } else {
        std::printf("browser: not measured (chromium is not installed)\n");
    }

    // Closing stdin makes the host's fgets fail, so it quits; the wait is capped at 3 s.
    host.closeWriteChannel();
    host.waitForFinished(3000);
    // The last line repeats part 1's p99 in key=value form.
    std::printf("p99_ms=%.2f\n", p99);
    return 0;
}
