// What phones send to the phone buzzer server: lines of text from up to four connections (the
// first byte of a line picks the connection), with time passing. Whatever they send, the
// server keeps within its seats, every phone buzzer carries a virtual address and a clean
// name, and the link's registry stays within its cap.
#include <QDir>
#include <QWebSocket>

#include "fake_udp_socket.h"
#include "fuzz_support.h"
#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "services/buzzer_communication_service.h"
#include "services/web_buzzer_server.h"
#include "task_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    fuzz::clearScratch();
    ManualClock clock;
    PreferencesStore prefs(QDir(fuzz::scratchRoot()).filePath(QStringLiteral("preferences.cbor")));
    QList<SentDatagram> sent;
    BuzzerCommunicationService::Options options;
    options.socketFactory = [&] { return std::make_unique<FakeUdpSocket>(clock, sent); };
    BuzzerCommunicationService link(clock, prefs, options);
    runTask(link.startListening());
    WebBuzzerServer::Options serverOptions;
    serverOptions.maxPhones = 3;
    WebBuzzerServer server(clock, link, serverOptions); // not listening: its PIN is ""
    QWebSocket connections[4];

    const QByteArray input = fuzz::bytes(data, size);
    for (const QByteArray& line : input.split('\n')) {
        if (line.isEmpty())
            continue;
        const int which = quint8(line.at(0)) % 5;
        if (which == 4) {
            clock.advance(quint8(line.size() > 1 ? line.at(1) : 0) * 1000);
            continue;
        }
        server.handleMessage(&connections[which], QString::fromUtf8(line.mid(1)));
        // Commands the engine would send, so the page states are exercised too.
        for (const BuzzerPtr& b : std::as_const(link.buzzers)) {
            if (b->ipAddress && WebBuzzerServer::isPhoneAddress(*b->ipAddress))
                server.send(*b->ipAddress, QByteArray(1, char(50 + quint8(line.at(0)) % 7)) + "\x10\x20\x30");
        }
        ManualClock::deliverQueued();
        FUZZ_CHECK(server.phoneCount() <= serverOptions.maxPhones, QString::number(server.phoneCount()));
        FUZZ_CHECK(link.buzzers.size() <= BuzzerCommunicationService::kMaxBuzzers, QString());
        for (const BuzzerPtr& b : std::as_const(link.buzzers)) {
            FUZZ_CHECK(b->ipAddress && WebBuzzerServer::isPhoneAddress(*b->ipAddress), b->ipAddress.value_or(QString()));
            FUZZ_CHECK(b->name.size() <= 30, b->name);
            for (const QChar c : std::as_const(b->name))
                FUZZ_CHECK(c.isPrint(), b->name);
        }
    }
    clock.advance(200'000);
    link.dispose();
    return 0;
}
