// Preferences writes: one value set after a file of 20,000 and of 50,000 keys was loaded, as
// a program with thousands of catalogs and buzzer names does at every change. Prints the time
// of that one write (median of 5); last line `write_ms_50000=…`.
#include <algorithm>
#include <chrono>
#include <vector>

#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/preferences_store.h"

#include <qcoro/qcorotask.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%7s %12s %10s\n", "keys", "file_bytes", "write_ms");
    double last = 0;
    for (int keys : {20'000, 50'000}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.cbor"));
        QCborMap map;
        for (int i = 0; i < keys; ++i)
            map.insert(QStringLiteral("buzzer_name_02:50:55:%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Team %1").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QCborValue(map).toCbor());
        file.close();
        std::vector<double> times;
        for (int round = 0; round < 5; ++round) {
            PreferencesStore prefs(path);
            (void)prefs.getString(QStringLiteral("theme")); // loaded
            const auto t0 = std::chrono::steady_clock::now();
            auto write = prefs.setString(QStringLiteral("last_catalog"), QStringLiteral("Runde %1").arg(round));
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        last = times[times.size() / 2];
        std::printf("%7d %12lld %10.1f\n", keys, static_cast<long long>(QFile(path).size()), last);
    }
    std::printf("write_ms_50000=%.1f\n", last);
    return 0;
}
