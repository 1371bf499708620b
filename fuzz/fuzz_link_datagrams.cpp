// Datagrams from any sender on 127.x into the buzzer link, with time passing and the
// engine's commands in between. Whatever arrives, the registry stays within its cap and
// every datagram the link sends is a well-formed command to an address it has heard from.
#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QSet>

#include "fake_udp_socket.h"
#include "fuzz_support.h"
#include "manual_clock.h"
#include "platform/preferences_store.h"
#include "services/buzzer_communication_service.h"
#include "task_helpers.h"

namespace {

// A datagram counts as a command when it is the color command with exactly three more bytes (four
// in all), or one single byte from ready through last; empty is never a command.
bool isCommand(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return false;
    const int command = quint8(bytes.at(0));
    if (command == int(BuzzerCommand::color))
        return bytes.size() == 4;
    return command >= int(BuzzerCommand::ready) && command <= int(BuzzerCommand::last) && bytes.size() == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    fuzz::clearScratch();
    FuzzedDataProvider input(data, size);

    ManualClock clock;
    // The preferences file lies in the scratch folder emptied above, so each input starts without
    // stored settings.
    PreferencesStore prefs(QDir(fuzz::scratchRoot()).filePath(QStringLiteral("preferences.cbor")));
    QList<SentDatagram> sent;
    FakeUdpSocket* socket = nullptr;
    BuzzerCommunicationService::Options options;
    options.logDir = fuzz::scratchRoot();
    options.logCapBytes = 64 * 1024;
    // The factory keeps a raw pointer to the socket it makes, so the loop can inject datagrams
    // while the service owns the socket.
    options.socketFactory = [&] {
        auto s = std::make_unique<FakeUdpSocket>(clock, sent);
        socket = s.get();
        return s;
    };
    BuzzerCommunicationService link(clock, prefs, options);
    runTask(link.startListening());
    // Without a socket the loop below would dereference null, so a run whose listening made none
    // stops here.
    FUZZ_CHECK(socket, QString());

    QSet<QString> heardFrom;
    while (input.remaining_bytes() > 0) {
        // Seven of the twelve values (0 to 6) deliver a datagram, so traffic makes up most of the
        // steps.
        const int op = input.ConsumeIntegralInRange(0, 11);
        if (op <= 6) {
            // Only the last octet varies, so there are at most 256 senders; each is recorded
            // before delivery, which lets the later checks require that buzzers and replies point
            // only at heard addresses.
            const QString ip = QStringLiteral("127.0.0.%1").arg(input.ConsumeIntegral<uint8_t>());
            const std::string payload = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 24));
            heardFrom.insert(ip);
            socket->deliver(QByteArray::fromStdString(payload), ip);
        } else if (op == 7) {
            // Up to 40 seconds per step, enough to reach the link's repeats and time-outs within a
            // few steps.
            clock.advance(input.ConsumeIntegralInRange(0, 40'000));
        } else if (op == 8) {
            link.sendResetToAll(input.ConsumeBool());
        } else if (op == 9 && !link.buzzers.isEmpty()) {
            // The index range 0 to size − 1 needs at least one buzzer, which the op check above
            // ensures.
            const BuzzerPtr buzzer = link.buzzers.at(input.ConsumeIntegralInRange<qsizetype>(0, link.buzzers.size() - 1));
            switch (input.ConsumeIntegralInRange(0, 4)) {
            case 0: link.sendWinToBuzzer(buzzer); break;
            case 1: link.sendLoseToBuzzer(buzzer); break;
            case 2: link.sendDeactivateToBuzzer(buzzer); break;
            case 3: link.sendColorToBuzzer(buzzer); break;
            default: link.blinkBuzzer(buzzer); break;
            }
        } else if (op == 10) {
            link.clearDeactivated();
            link.resetAllLockedStates();
        } else if (op == 11) {
            link.gameStarted = input.ConsumeBool();
        }
        // Queued deliveries run after every step, so the checks below see the state once its
        // signals have settled.
        ManualClock::deliverQueued();

        FUZZ_CHECK(link.buzzers.size() <= BuzzerCommunicationService::kMaxBuzzers, QString::number(link.buzzers.size()));
        for (const BuzzerPtr& b : link.buzzers)
            FUZZ_CHECK(b->ipAddress && heardFrom.contains(*b->ipAddress), b->ipAddress.value_or(QString()));
    }
    clock.advance(60'000); // every repeat, blink and time-out runs out
    // Each datagram the link sent during the run must be a command, to a heard address, on the
    // configured port.
    for (const SentDatagram& d : sent) {
        FUZZ_CHECK(isCommand(d.bytes), QString::fromLatin1(d.bytes.toHex()));
        FUZZ_CHECK(heardFrom.contains(d.ip), d.ip);
        FUZZ_CHECK(d.port == options.port, QString::number(d.port));
    }
    link.dispose();
    return 0;
}
