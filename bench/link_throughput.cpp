// Keep-alive round trip through the buzzer link, against a minimal POSIX responder as floor.
//
// The load generator (this process) runs N simulated buzzers on 127.0.0.2 ... with plain
// sockets and sends 1,000 keep-alives per second in total; the host under test runs in a
// child process (`--serve pultara` or `--serve floor`) and answers each with [50] as an
// armed game does. Reported per host and buzzer count: round-trip p50/p99 and the host's
// CPU time per 1,000 datagrams. Only loopback addresses are used.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUdpSocket>

#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "services/buzzer_communication_service.h"

#include "bench_support.h"

namespace {

using namespace bench;
using SteadyClock = std::chrono::steady_clock;

// ---- hosts under test ---------------------------------------------------------------------

int serveFloor(quint16 port) {
    // One socket on all local addresses receives every simulated buzzer on the shared port.
    const int fd = udpSocket("0.0.0.0", port);
    std::printf("ready\n");
    std::fflush(stdout);
    pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    char buf[64];
    for (;;) {
        ::poll(fds, 2, -1);
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n = ::recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                // The buzzers are bound to this same port, so the reply goes there.
                from.sin_port = htons(port);
                // Every datagram gets [50], whatever its type.
                const char ready = 50;
                ::sendto(fd, &ready, 1, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
            }
        }
        // Each command line is answered with this process's user plus system CPU time in ms, as
        // "cpu <ms>". End of input ends the process.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char line[32] = {};
            if (!std::fgets(line, sizeof(line), stdin))
                return 0;
            std::printf("cpu %.3f\n", bench::cpuMs());
            std::fflush(stdout);
        }
    }
}

// Runs only the link service, armed, with no game or audio. Returns 1 if listening did not start.
int servePultara(int argc, char** argv, quint16 port) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    QTemporaryDir dir;
    RealClock clock;
    PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
    BuzzerCommunicationService link(clock, prefs, {port, dir.path(), {}});
    link.gameStarted = true; // armed: every keep-alive is answered with [50]
    // The result of startListening is kept in a local until the function returns.
    auto start = link.startListening();
    if (!link.isListening)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, &app, [&] {
        char line[32] = {};
        if (!std::fgets(line, sizeof(line), stdin)) {
            app.quit();
            return;
        }
        std::printf("cpu %.3f\n", bench::cpuMs());
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// ---- load generator -----------------------------------------------------------------------

struct Result {
    // Milliseconds of round trip, and the host's CPU milliseconds per 1,000 keep-alives sent.
    double p50 = 0, p99 = 0, cpuPer1000 = 0;
    long sent = 0, lost = 0;
};

Result measure(const QString& self, const char* mode, int buzzers, int seconds, int rate) {
    const quint16 port = freeUdpPort();
    Host host(self, mode, port);
    // Drops the four-character "cpu " prefix from the reply and parses the rest.
    auto askCpu = [&host] { return host.command("cpu").mid(4).toDouble(); };

    BuzzerSockets sims(buzzers, port);
    // One queue of send times per buzzer. Each [50] is matched to the oldest unanswered keep-alive
    // from that buzzer.
    std::vector<std::deque<SteadyClock::time_point>> outstanding(buzzers);
    std::vector<double> latencies;
    long answered = 0;
    auto drain = [&](int timeoutMs, bool record) {
        sims.drain(timeoutMs, [&](int i, unsigned char command, SteadyClock::time_point now) {
            auto& pending = outstanding[static_cast<size_t>(i)];
            // Other commands and answers with nothing pending are ignored.
            if (command != 50 || pending.empty())
                return;
            // Without recording, the match is still removed so later answers pair with the right
            // send.
            if (record) {
                latencies.push_back(std::chrono::duration<double, std::milli>(now - pending.front()).count());
                ++answered;
            }
            pending.pop_front();
        });
    };
    auto keepAlive = [&](int i) {
        outstanding[static_cast<size_t>(i)].push_back(SteadyClock::now());
        sims.send(i, 100);
    };

    // Warm-up: every buzzer registers.
    for (int i = 0; i < buzzers; ++i)
        keepAlive(i);
    const auto warmEnd = SteadyClock::now() + std::chrono::milliseconds(500);
    while (SteadyClock::now() < warmEnd)
        drain(10, false);
    // Unanswered warm-up sends are dropped so they are not matched to measurement answers.
    for (auto& q : outstanding)
        q.clear();

    // The CPU reading before and after brackets the whole run, including the host's handling of
    // these two commands.
    const double cpuBefore = askCpu();
    const long total = static_cast<long>(rate) * seconds;
    const auto start = SteadyClock::now();
    // With a rate of 1000 the gap is 1 ms. Each send is due at start + gap * k, so a late send
    // does not push back the ones after it.
    const auto gap = std::chrono::nanoseconds(1'000'000'000 / rate);
    for (long k = 0; k < total; ++k) {
        const auto due = start + gap * k;
        while (SteadyClock::now() < due) {
            // The remaining time is truncated to whole ms. Under 1 ms it is 0, and drain then
            // polls without waiting until the send is due.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - SteadyClock::now()).count();
            drain(static_cast<int>(std::max<long>(0, left)), true);
        }
        // Sends go round-robin, so at 100 buzzers and 1000 per second each buzzer sends every 100
        // ms.
        keepAlive(static_cast<int>(k % buzzers));
    }
    // Up to one more second is allowed for answers still in flight.
    const auto end = SteadyClock::now() + std::chrono::milliseconds(1000);
    while (SteadyClock::now() < end && answered < total)
        drain(20, true);
    const double cpuAfter = askCpu();

    Result r;
    r.p50 = percentile(latencies, 0.50);
    r.p99 = percentile(latencies, 0.99);
    r.sent = total;
    // Answers not seen by the end of the tail count as lost.
    r.lost = total - answered;
    // For example, 3 s at 1000 per second is 3000 datagrams, and 150 ms of host CPU gives 50 ms
    // per 1000.
    r.cpuPer1000 = (cpuAfter - cpuBefore) * 1000.0 / static_cast<double>(total);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--serve") == 0) {
        const quint16 port = static_cast<quint16>(std::atoi(argv[3]));
        return std::strcmp(argv[2], "floor") == 0 ? serveFloor(port) : servePultara(argc, argv, port);
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    // Seconds are at least 1, and 3 when no argument is given.
    const int seconds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
    const int rate = 1000;

    std::printf("%-8s %7s %9s %9s %12s %6s\n", "host", "buzzers", "p50_ms", "p99_ms", "cpu_ms/1000", "lost");
    Result pultara100, floor100;
    for (int buzzers : {10, 50, 100}) {
        const Result floor = measure(self, "floor", buzzers, seconds, rate);
        const Result pultara = measure(self, "pultara", buzzers, seconds, rate);
        std::printf("%-8s %7d %9.3f %9.3f %12.2f %6ld\n", "floor", buzzers, floor.p50, floor.p99, floor.cpuPer1000, floor.lost);
        std::printf("%-8s %7d %9.3f %9.3f %12.2f %6ld\n", "pultara", buzzers, pultara.p50, pultara.p99,
                    pultara.cpuPer1000, pultara.lost);
        std::fflush(stdout);
        if (buzzers == 100) {
            pultara100 = pultara;
            floor100 = floor;
        }
    }
    // The 100-buzzer rows are compared, and the ratio is 0 when the floor's p99 is 0.
    const double ratio = floor100.p99 > 0 ? pultara100.p99 / floor100.p99 : 0.0;
    std::printf("p99_ms=%.3f floor_p99_ms=%.3f ratio=%.2f lost=%ld\n", pultara100.p99, floor100.p99, ratio,
                pultara100.lost);
    return 0;
}
