// Spoofed senders: datagrams that each carry a new MAC from a new address, fed to the link
// service's receive path on the UI thread. Prints the time for 10,000 and 50,000 of them and
// per datagram, and how many buzzers the registry took; last line
// `us_per_datagram_50000=… registered=…`.
#include <chrono>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "services/buzzer_communication_service.h"

namespace {

QByteArray spoofed(int i) {
    QByteArray bytes;
    bytes.append(char(100));
    bytes.append(QByteArray::fromHex("0200"));
    bytes.append(char((i >> 16) & 0xFF));
    bytes.append(char((i >> 8) & 0xFF));
    bytes.append(char(i & 0xFF));
    bytes.append(char(0x7F));
    bytes.append(char(50));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    std::printf("%9s %10s %16s %11s\n", "datagrams", "total_ms", "us_per_datagram", "registered");
    double last = 0;
    qsizetype registered = 0;
    for (int count : {10'000, 50'000}) {
        QTemporaryDir dir;
        RealClock clock;
        PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.json")));
        // No socket: the answers are only logged, nothing leaves the process.
        BuzzerCommunicationService link(clock, prefs, {1234, dir.path(), {}});
        QList<QByteArray> datagrams;
        QStringList senders;
        for (int i = 0; i < count; ++i) {
            datagrams << spoofed(i);
            senders << QStringLiteral("127.%1.%2.%3").arg((i >> 16) & 0xFF).arg((i >> 8) & 0xFF).arg(i & 0xFF);
        }
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            link._handleReceivedData(datagrams[i], senders[i]);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        last = ms * 1000.0 / count;
        registered = link.buzzers.size();
        std::printf("%9d %10.1f %16.3f %11lld\n", count, ms, last, static_cast<long long>(registered));
        link.dispose();
        QCoreApplication::processEvents();
    }
    std::printf("us_per_datagram_50000=%.3f registered=%lld\n", last, static_cast<long long>(registered));
    return 0;
}
