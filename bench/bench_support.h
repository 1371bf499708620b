#pragma once

// Small helpers shared by the network benchmarks: plain POSIX sockets for the load side,
// a child process for the host under test, and percentiles. Loopback addresses only.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QUdpSocket>

#include "platform/audio_player.h"

namespace bench {

// A player that plays nothing: the hosts under test need no sound.
class SilentPlayer final : public AudioPlayer {
public:
    void setLooping(bool) override {}
    QCoro::Task<> setSource(AudioSource) override { co_return; }
    void play() override {}
    void pause() override {}
    void resume() override {}
    void seek(qint64) override {}
    void stop() override {}
    qint64 duration() const override { return 0; }
    QCoro::Task<qint64> loadDuration(AudioSource) override { co_return 0; }
};

inline double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0
           + usage.ru_stime.tv_usec / 1000.0;
}

inline sockaddr_in address(const char* ip, quint16 port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &addr.sin_addr);
    return addr;
}

// A UDP socket bound to ip:port with address reuse, as the buzzers and the host use them.
inline int udpSocket(const char* ip, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr = address(ip, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

// Simulated buzzers on 127.0.0.2, 127.0.0.3, ... with plain sockets, sending to the host on
// 127.0.0.1. Their datagrams are spelled out here, as a real buzzer sends them.
class BuzzerSockets {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    BuzzerSockets(int count, quint16 port) : _host(address("127.0.0.1", port)) {
        for (int i = 0; i < count; ++i) {
            char ip[32];
            std::snprintf(ip, sizeof(ip), "127.0.0.%d", i + 2);
            _fds.push_back(udpSocket(ip, port));
            _polls.push_back({_fds.back(), POLLIN, 0});
        }
    }
    ~BuzzerSockets() {
        for (int fd : _fds)
            ::close(fd);
    }
    BuzzerSockets(const BuzzerSockets&) = delete;
    BuzzerSockets& operator=(const BuzzerSockets&) = delete;

    int count() const { return static_cast<int>(_fds.size()); }

    // Type 100 (keep-alive with MAC and battery) or 101 (press) from buzzer i, counted from 0.
    void send(int i, char type) {
        const int n = i + 1;
        const std::array<char, 8> d{type, 0x02, 0x50, 0x55, 0, static_cast<char>(n >> 8), static_cast<char>(n & 0xFF), 90};
        ::sendto(_fds[static_cast<size_t>(i)], d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&_host), sizeof(_host));
    }

    // Waits up to `timeoutMs` for answers and hands each one to `onAnswer(buzzer, commandByte, arrival)`.
    template <typename OnAnswer>
    void drain(int timeoutMs, OnAnswer&& onAnswer) {
        if (::poll(_polls.data(), _polls.size(), timeoutMs) <= 0)
            return;
        const TimePoint now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < _fds.size(); ++i) {
            if (!(_polls[i].revents & POLLIN))
                continue;
            char buf[16];
            while (::recv(_fds[i], buf, sizeof(buf), MSG_DONTWAIT) > 0)
                onAnswer(static_cast<int>(i), static_cast<unsigned char>(buf[0]), now);
        }
    }

private:
    sockaddr_in _host;
    std::vector<int> _fds;
    std::vector<pollfd> _polls;
};

inline quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// The host under test: this same program started with "--serve <mode> <port>". It prints
// "ready" once listening and answers every command line with one line.
class Host {
public:
    Host(const QString& program, const char* mode, quint16 port) {
        _process.start(program, {QStringLiteral("--serve"), QString::fromLatin1(mode), QString::number(port)});
        _process.waitForReadyRead(15000);
        _process.readLine();
    }
    ~Host() {
        _process.closeWriteChannel();
        _process.waitForFinished(3000);
        if (_process.state() != QProcess::NotRunning)
            _process.kill();
    }
    QByteArray command(const QByteArray& line) {
        _process.write(line + '\n');
        while (!_process.canReadLine())
            _process.waitForReadyRead(5000);
        return _process.readLine().trimmed();
    }

private:
    QProcess _process;
};

// Runs the event loop until `done` holds or `limitMs` passed; false on the time-out.
template <typename Done>
bool spinUntil(Done&& done, int limitMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ::usleep(100);
    }
    return true;
}

// The next round without the engine's 0.6 s re-arming: nobody answering, nobody out, the
// buzzers armed. (A template so that benchmarks without the engine need not include it.)
template <typename Game, typename Link>
void armNextRound(Game& game, Link& link) {
    game.stopAnswerTimer();
    game.activeBuzzer.reset();
    game.answerState = decltype(game.answerState){}; // none
    link.clearDeactivated();
    link.gameStarted = true;
}

// Sorts `values` in place.
inline double percentile(std::vector<double>& values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

} // namespace bench
