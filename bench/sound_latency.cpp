// Buzzer sound latency: from a press datagram leaving its buzzer to the moment the buzzer
// sound's first samples go into a buffer of the sound output, through the real link service,
// game engine, audio service and player. The round's music plays meanwhile, as in a game.
// Without a sound device the output is the device-less driver, which takes buffers at the
// same pace as a device (512 frames, 11.6 ms at 44.1 kHz).
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "platform/audio_mixer.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/wifi_info.h"
#include "providers/game_provider.h"
#include "services/audio_service.h"
#include "services/network_service.h"
#include "services/settings_service.h"

#include "bench_support.h"

namespace {
using SteadyClock = std::chrono::steady_clock;

// Runs the event loop until `done` holds or `limitMs` passed.
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    const int rounds = argc >= 2 ? std::max(200, std::atoi(argv[1])) : 300;
    const int buzzerCount = 8;

    QTemporaryDir dir;
    RealClock clock;
    PreferencesStore prefs(dir.filePath(QStringLiteral("preferences.cbor")));
    const quint16 port = bench::freeUdpPort();
    BuzzerCommunicationService link(clock, prefs, {port, QString(), {}});
    AudioService audio([] { return std::make_unique<SdlAudioPlayer>(); });
    auto* sfx = static_cast<SdlAudioPlayer*>(audio.sfxPlayer());
    SettingsService settings(prefs);
    audio.applySettings(settings);
    FixedWifiInfo wifi(QStringLiteral("Pultara"), QStringLiteral("127.0.0.1"));
    NetworkService network(wifi, QStringLiteral("Pultara"));
    GameProvider game({audio, link, settings, network, prefs, clock});
    auto connecting = game.checkAndConnectNetwork();
    if (!link.isListening) {
        std::fprintf(stderr, "the link did not start\n");
        return 1;
    }
    bench::BuzzerSockets buzzers(buzzerCount, port);
    for (int i = 0; i < buzzerCount; ++i)
        buzzers.send(i, 100);
    bench::spinUntil([&] { return link.buzzers.size() == buzzerCount; }, 3000);
    Question q;
    q.questionText = QStringLiteral("Wer drückt zuerst?");
    game.loadQuestions({q}, QStringLiteral("Bench"));
    auto start = game.startGame();
    // Effects are decoded in the background at start: wait for them as a game master would
    // (the lobby takes longer than that).
    bench::spinUntil([&] { return start.isReady(); }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<double> latencies;
    int missing = 0;
    for (int round = 0; round < rounds; ++round) {
        // The round as a game has it: music playing, buzzers armed, nobody answering.
        bench::armNextRound(game, link);
        auto music = audio.startMusic();
        bench::spinUntil([&] { return music.isReady(); }, 2000);
        // A random moment within the output's buffer cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + (round * 7919) % 12000));
        buzzers.drain(0, [](int, unsigned char, SteadyClock::time_point) {});

        const qint64 t0 = audio::Mixer::nowNs();
        buzzers.send(round % buzzerCount, 101);
        const bool heard = bench::spinUntil([&] { return sfx->firstMixedNs() > t0; }, 1000);
        if (!heard) {
            ++missing;
            continue;
        }
        latencies.push_back((sfx->firstMixedNs() - t0) / 1e6);
    }
    const double p50 = bench::percentile(latencies, 0.50);
    const double p99 = bench::percentile(latencies, 0.99);
    const double worst = latencies.empty() ? 0 : latencies.back();
    std::printf("output: %s, buffer 512 frames at 44.1 kHz (11.6 ms)\n",
                audio::Mixer::shared()->hasDevice() ? "sound device" : "no sound device (device-less driver)");
    std::printf("%7s %9s %9s %9s %8s\n", "rounds", "p50_ms", "p99_ms", "max_ms", "missing");
    std::printf("%7d %9.3f %9.3f %9.3f %8d\n", rounds, p50, p99, worst, missing);
    std::printf("p99_ms=%.3f\n", p99);
    return missing == 0 ? 0 : 1;
}
