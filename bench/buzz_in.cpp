// Buzz-in latency: from a press leaving its buzzer to the last deactivation [55] arriving at
// every other buzzer, through Pultara's link service and game engine, against a minimal
// POSIX responder that sends [55] to all others on a press (the floor). The host under test
// runs in a child process; the simulated buzzers (plain sockets on 127.0.0.2 ...) keep
// sending keep-alives meanwhile.
#include <chrono>
#include <cstring>
#include <map>

#include <poll.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/wifi_info.h"
#include "providers/game_provider.h"
#include "services/audio_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"

#include "bench_support.h"

namespace {

using namespace bench;
using SteadyClock = std::chrono::steady_clock;

// ---- hosts under test -------------------------------------------------------------------------

// Answers keep-alives with [50]; on a press sends [55] to every other known buzzer.
int serveFloor(quint16 port) {
    const int fd = udpSocket("0.0.0.0", port);
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<sockaddr_in> known;
    // The socket and stdin are polled together with no time-out, so the loop sleeps until either
    // has input.
    pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    unsigned char buf[64];
    for (;;) {
        ::poll(fds, 2, -1);
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n = ::recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            // Each BuzzerSockets socket is bound to this same port, so replies are addressed there
            // whatever source port the datagram carried.
            from.sin_port = htons(port);
            // Buzzers are told apart by IP address alone, and a new address is added on its first
            // datagram. The [55] fan-out therefore reaches only buzzers that have sent something
            // before, which is why measure registers every buzzer with a keep-alive first.
            auto it = std::find_if(known.begin(), known.end(), [&](const sockaddr_in& a) { return a.sin_addr.s_addr == from.sin_addr.s_addr; });
            if (it == known.end())
                known.push_back(from);
            // A press (101) sends one [55] byte to every known buzzer except the presser. Any
            // other first byte counts as a keep-alive and gets [50] back to its sender.
            if (buf[0] == 101) {
                const unsigned char last = 55;
                for (const sockaddr_in& other : known) {
                    if (other.sin_addr.s_addr != from.sin_addr.s_addr)
                        ::sendto(fd, &last, 1, 0, reinterpret_cast<const sockaddr*>(&other), sizeof(other));
                }
            } else {
                const unsigned char ready = 50;
                ::sendto(fd, &ready, 1, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
            }
        }
        // POLLHUP is checked too, so a closed pipe reaches fgets, and its failure ends the
        // process. This is how the Host destructor's closeWriteChannel stops the floor.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char line[32] = {};
            if (!std::fgets(line, sizeof(line), stdin))
                return 0;
            // Each command line gets exactly one reply line, which Host::command blocks on. The
            // floor keeps no round state to reset.
            std::printf("ok\n");
            std::fflush(stdout);
        }
    }
}

// Builds the link, silent audio, settings, network and game services on a preferences file in a
// temporary folder, loads one question, starts the game and runs the event loop. It returns 1 if
// the link is not listening after the network check.
int servePultara(int argc, char** argv, quint16 port) {
    QCoreApplication app(argc, argv);
    // Info-level output is switched off in every category, so logging does not take part in the
    // measured path.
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
    // The results of this call and of startGame are kept in locals until the function returns.
    auto connect = game.checkAndConnectNetwork();
    if (!link.isListening)
        return 1;
    // One question is enough: between rounds, armNextRound resets the answer state in place
    // instead of moving on to another question.
    Question q;
    q.questionText = QStringLiteral("Wer drückt zuerst?");
    game.loadQuestions({q}, QStringLiteral("Bench"));
    auto start = game.startGame();
    std::printf("ready\n");
    std::fflush(stdout);
    // Stdin is watched through the event loop, so command lines are handled between the game's
    // network events rather than blocking them.
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, &app, [&] {
        char line[32] = {};
        // End of input means the parent closed the pipe, so the loop quits.
        if (!std::fgets(line, sizeof(line), stdin)) {
            app.quit();
            return;
        }
        // Next round without the 0.6 s re-arming: nobody answering, nobody out, armed.
        armNextRound(game, link);
        // The reply is written only after the game is re-armed, so when host.command("next")
        // returns, the next press meets an armed game.
        std::printf("ok\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// ---- load side ----------------------------------------------------------------------------------

struct Result {
    // Milliseconds over completed rounds only. incomplete counts rounds where some non-pressing
    // buzzer had no [55] within 200 ms.
    double p50 = 0, p99 = 0;
    int rounds = 0, incomplete = 0;
};

// Starts a host of the given mode on a fresh port, registers the buzzers, then plays `rounds`
// presses. For each press it times how long until every other buzzer has its first [55], and
// returns p50 and p99 over those times.
Result measure(const QString& self, const char* mode, int buzzers, int rounds) {
    const quint16 port = freeUdpPort();
    Host host(self, mode, port);
    BuzzerSockets sims(buzzers, port);
    auto send = [&](int i, char type) { sims.send(i, type); };
    // Notes the first [55] each buzzer receives (nothing is noted without `gotLast`).
    auto drain = [&](int timeoutMs, std::vector<bool>* gotLast, std::vector<SteadyClock::time_point>* at) {
        // The arrival time is the single `now` that drain takes after poll returns. Every answer
        // read in the same drain call therefore shares one timestamp.
        sims.drain(timeoutMs, [&](int i, unsigned char command, SteadyClock::time_point now) {
            const auto b = static_cast<size_t>(i);
            if (gotLast && command == 55 && !(*gotLast)[b]) {
                (*gotLast)[b] = true;
                (*at)[b] = now;
            }
        });
    };
    // The first keep-alive from each buzzer makes the host learn its address.
    for (int i = 0; i < buzzers; ++i)
        send(i, 100); // register
    // 800 ms of draining without recording lets the host answer all registrations and keeps those
    // replies out of the first round.
    const auto warm = SteadyClock::now() + std::chrono::milliseconds(800);
    while (SteadyClock::now() < warm)
        drain(10, nullptr, nullptr);

    std::vector<double> latencies;
    Result r;
    int keepAliveNext = 0;
    for (int round = 0; round < rounds; ++round) {
        // Background: a few keep-alives between rounds.
        for (int k = 0; k < 3; ++k)
            send(keepAliveNext++ % buzzers, 100);
        drain(2, nullptr, nullptr);

        // The presser rotates: with 8 buzzers, round 9 presses buzzer 1.
        const int presser = round % buzzers;
        std::vector<bool> gotLast(buzzers, false);
        std::vector<SteadyClock::time_point> at(buzzers);
        const auto t0 = SteadyClock::now();
        send(presser, 101);
        const auto limit = t0 + std::chrono::milliseconds(200);
        // This is recounted after every 5 ms drain until no other buzzer lacks its [55] or 200 ms
        // have passed.
        int missing = buzzers - 1;
        while (missing > 0 && SteadyClock::now() < limit) {
            drain(5, &gotLast, &at);
            missing = 0;
            for (int i = 0; i < buzzers; ++i)
                missing += (i != presser && !gotLast[i]) ? 1 : 0;
        }
        if (missing > 0) {
            ++r.incomplete;
        } else {
            // The latency is the latest first-[55] arrival among the other buzzers, measured from
            // just before the press was sent.
            SteadyClock::time_point lastArrival = t0;
            for (int i = 0; i < buzzers; ++i) {
                if (i != presser)
                    lastArrival = std::max(lastArrival, at[i]);
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(lastArrival - t0).count());
        }
        // This blocks until the host has reset the round and replied.
        host.command("next");
        // A short drain discards stray answers before the next round's keep-alives.
        drain(3, nullptr, nullptr);
    }
    r.rounds = rounds;
    r.p50 = percentile(latencies, 0.50);
    r.p99 = percentile(latencies, 0.99);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // In child mode, any mode other than "floor" runs the Pultara host.
    if (argc >= 4 && std::strcmp(argv[1], "--serve") == 0) {
        const quint16 port = static_cast<quint16>(std::atoi(argv[3]));
        return std::strcmp(argv[2], "floor") == 0 ? serveFloor(port) : servePultara(argc, argv, port);
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    // The round count is never below 200: "50", or a non-numeric argument, gives 200, and no
    // argument gives 300.
    const int rounds = argc >= 2 ? std::max(200, std::atoi(argv[1])) : 300;
    std::printf("%-8s %7s %7s %9s %9s %10s\n", "host", "buzzers", "rounds", "p50_ms", "p99_ms", "incomplete");
    Result pultara100, floor100;
    for (int buzzers : {8, 32, 100}) {
        const Result floor = measure(self, "floor", buzzers, rounds);
        const Result pultara = measure(self, "pultara", buzzers, rounds);
        std::printf("%-8s %7d %7d %9.3f %9.3f %10d\n", "floor", buzzers, floor.rounds, floor.p50, floor.p99, floor.incomplete);
        std::printf("%-8s %7d %7d %9.3f %9.3f %10d\n", "pultara", buzzers, pultara.rounds, pultara.p50, pultara.p99,
                    pultara.incomplete);
        std::fflush(stdout);
        if (buzzers == 100) {
            pultara100 = pultara;
            floor100 = floor;
        }
    }
    // The ratio compares the 100-buzzer rows and is 0 when the floor's p99 is 0.
    std::printf("p99_ms=%.3f floor_p99_ms=%.3f ratio=%.2f\n", pultara100.p99, floor100.p99,
                floor100.p99 > 0 ? pultara100.p99 / floor100.p99 : 0.0);
    return 0;
}
