// pultara-buzzer-sim: runs simulated buzzers on loopback addresses for demos and tests.
#include <cstdio>
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include "simulated_buzzer.h"

namespace {

// Flushes after every line, so a test or pipe reading stdout sees each line at once.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Names the first byte from the table when it lies in 50..56, otherwise "?", and appends all the
// bytes in hex; for example the bytes 50, 1 read "ready [32 01]".
QString describe(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QStringLiteral("(leer)");
    static const char* names[] = {"ready", "reset", "win", "lose", "first", "last", "color"};
    const int b = static_cast<std::uint8_t>(bytes.at(0));
    QString text = (b >= 50 && b <= 56) ? QString::fromLatin1(names[b - 50]) : QStringLiteral("?");
    text += QStringLiteral(" [") + QString::fromLatin1(bytes.toHex(' ')) + QLatin1Char(']');
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pultara-buzzer-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates Pultara buzzers on loopback addresses 127.0.0.2, 127.0.0.3, ...\n"
        "Each buzzer sends keep-alives (MAC + battery) to the host and prints the commands it receives.\n"
        "Start Pultara with PULTARA_WIFI_SSID=Pultara PULTARA_WIFI_IP=127.0.0.1 (and the same port).\n\n"
        "Commands on standard input:\n"
        "  press N        buzzer N presses its button (N from 1)\n"
        "  silent N       buzzer N stops its keep-alives (it will time out)\n"
        "  resume N       buzzer N sends keep-alives again\n"
        "  battery N P    buzzer N reports P percent\n"
        "  list           show every buzzer's address, MAC and LED state\n"
        "  quit           end the simulator"));
    parser.addHelpOption();
    const QCommandLineOption countOpt({QStringLiteral("n"), QStringLiteral("count")},
                                      QStringLiteral("Number of buzzers (1-200)."), QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption portOpt({QStringLiteral("p"), QStringLiteral("port")},
                                     QStringLiteral("UDP port of host and buzzers."), QStringLiteral("port"),
                                     QStringLiteral("1234"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Host address (loopback only)."),
                                     QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption intervalOpt({QStringLiteral("i"), QStringLiteral("interval")},
                                         QStringLiteral("Keep-alive period in ms."), QStringLiteral("ms"),
                                         QStringLiteral("2000"));
    const QCommandLineOption autoOpt(QStringLiteral("auto-press"),
                                     QStringLiteral("A random buzzer presses every few seconds."));
    const QCommandLineOption autoPeriodOpt(QStringLiteral("auto-press-period"),
                                           QStringLiteral("Mean time between random presses in ms."),
                                           QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption quietOpt({QStringLiteral("q"), QStringLiteral("quiet")},
                                      QStringLiteral("Do not print keep-alive answers (ready)."));
    parser.addOptions({countOpt, portOpt, hostOpt, intervalOpt, autoOpt, autoPeriodOpt, quietOpt});
    parser.process(app);

    const int count = parser.value(countOpt).toInt();
    const quint16 port = static_cast<quint16>(parser.value(portOpt).toUInt());
    const QHostAddress host(parser.value(hostOpt));
    // Keep-alive periods below 50 ms are raised to 50 ms.
    const int interval = std::max(50, parser.value(intervalOpt).toInt());
    const bool quiet = parser.isSet(quietOpt);
    // A count or port that is not a number parses as 0 and is rejected here.
    if (count < 1 || count > 200 || port == 0) {
        std::fprintf(stderr, "invalid --count or --port\n");
        return 2;
    }
    if (!SimulatedBuzzer::isLoopback(host)) {
        std::fprintf(stderr, "refusing host %s: only loopback addresses (127.0.0.0/8) are allowed\n",
                     qPrintable(host.toString()));
        return 2;
    }

    std::vector<std::unique_ptr<SimulatedBuzzer>> buzzers;
    for (int i = 1; i <= count; ++i) {
        auto b = std::make_unique<SimulatedBuzzer>(i, QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 1)), port,
                                                   host, port);
        QString error;
        // If any buzzer fails to open, the whole simulator ends with exit code 1.
        if (!b->open(&error)) {
            std::fprintf(stderr, "buzzer %d: %s\n", i, qPrintable(error));
            return 1;
        }
        QObject::connect(b.get(), &SimulatedBuzzer::commandReceived, &app,
                         [&buzzers, quiet](int number, const QByteArray& bytes) {
                             // With --quiet, commands whose first byte is 50, "ready" in the
                             // table, are not printed.
                             if (quiet && !bytes.isEmpty() && static_cast<std::uint8_t>(bytes.at(0)) == 50)
                                 return;
                             // Buzzer numbers start at 1 and match their place in the vector, so
                             // number - 1 is the index.
                             const auto& sb = buzzers[static_cast<std::size_t>(number - 1)];
                             say(QStringLiteral("buzzer %1 <- %2  LED: %3").arg(number).arg(describe(bytes), sb->ledText()));
                         });
        say(QStringLiteral("buzzer %1 at %2 mac=%3 battery=%4%").arg(i).arg(b->ip(), b->mac()).arg(b->battery()));
        b->startKeepAlive(interval);
        buzzers.push_back(std::move(b));
    }

    // Turns a number from a command into its buzzer; anything that is not a number in 1..count
    // prints "no buzzer" and gives null.
    auto find = [&](const QString& n) -> SimulatedBuzzer* {
        bool ok = false;
        const int i = n.toInt(&ok);
        if (!ok || i < 1 || i > count) {
            say(QStringLiteral("no buzzer ") + n);
            return nullptr;
        }
        return buzzers[static_cast<std::size_t>(i - 1)].get();
    };

    QTextStream in(stdin);
    QSocketNotifier notifier(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const QString line = in.readLine();
        // A null line means the input has ended; disabling the notifier stops it firing again on
        // the closed stream.
        if (line.isNull()) { // end of input: keep running until killed
            notifier.setEnabled(false);
            return;
        }
        // Spaces are collapsed and the command word is matched in any case; a known command with
        // too few words falls through to "unknown command".
        const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        const QString cmd = words.first().toLower();
        if (cmd == QLatin1String("quit") || cmd == QLatin1String("exit")) {
            app.quit();
        } else if (cmd == QLatin1String("list")) {
            for (const auto& b : buzzers)
                say(QStringLiteral("buzzer %1 %2 mac=%3 battery=%4% LED: %5")
                        .arg(b->number())
                        .arg(b->ip(), b->mac())
                        .arg(b->battery())
                        .arg(b->ledText()));
        } else if (words.size() >= 2 && cmd == QLatin1String("press")) {
            if (auto* b = find(words[1])) {
                b->press();
                say(QStringLiteral("buzzer %1 pressed").arg(b->number()));
            }
        } else if (words.size() >= 2 && cmd == QLatin1String("silent")) {
            if (auto* b = find(words[1]))
                b->stopKeepAlive();
        } else if (words.size() >= 2 && cmd == QLatin1String("resume")) {
            if (auto* b = find(words[1]))
                b->startKeepAlive(interval);
        } else if (words.size() >= 3 && cmd == QLatin1String("battery")) {
            if (auto* b = find(words[1]))
                b->setBattery(std::clamp(words[2].toInt(), 0, 255));
        } else {
            say(QStringLiteral("unknown command: ") + line);
        }
    });

    QTimer autoPress;
    if (parser.isSet(autoOpt)) {
        // The mean period is at least 200 ms.
        const int mean = std::max(200, parser.value(autoPeriodOpt).toInt());
        autoPress.setSingleShot(true);
        QObject::connect(&autoPress, &QTimer::timeout, &app, [&] {
            // Every buzzer has the same chance of being picked.
            auto& b = buzzers[QRandomGenerator::global()->bounded(static_cast<quint32>(buzzers.size()))];
            b->press();
            say(QStringLiteral("buzzer %1 pressed (auto)").arg(b->number()));
            // The next delay is drawn evenly from mean/2 up to just under 3·mean/2, for example
            // 2500 to 7499 ms with the default 5000, so presses average about the mean.
            autoPress.start(mean / 2 + static_cast<int>(QRandomGenerator::global()->bounded(mean)));
        });
        // The first automatic press comes after exactly the mean period.
        autoPress.start(mean);
    }
    return QCoreApplication::exec();
}
