// Press to screen: from a press datagram leaving its buzzer to the game screen painting the
// pressing team's row as the one answering, through the real link service, engine and
// window (offscreen platform), with 8, 32 and 100 buzzers sending keep-alives meanwhile;
// once with the game master's window alone and once with the audience window open beside it
// (1920 × 1080), which must not slow the game master's.
#include <chrono>
#include <thread>

#include <QApplication>
#include <QLoggingCategory>
#include <QMainWindow>

#include "app/app_shell.h"
#include "app/klingora_app.h"
#include "app/navigator.h"
#include "providers/game_provider.h"
#include "screens/audience_window.h"
#include "screens/game_screen.h"
#include "services/buzzer_communication_service.h"
#include "utils/firework.h"
#include "utils/theme.h"

#include "bench_app.h"

namespace {
using SteadyClock = std::chrono::steady_clock;


// Notes when a row showing `team` as answering is painted.
class PaintWatch : public QObject {
public:
    Buzzer* team = nullptr;
    SteadyClock::time_point paintedAt{};
    bool painted = false;
    QWidget* room = nullptr; // the audience window, when open
    SteadyClock::time_point roomPaintedAt{};
    bool roomPainted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && room && watched == room && !roomPainted && team) {
            roomPainted = true;
            roomPaintedAt = SteadyClock::now();
        }
        if (event->type() == QEvent::Paint && !painted && team) {
            auto* row = qobject_cast<BuzzerRow*>(watched);
            if (row && row->buzzer().get() == team && row->isHighlighted()) {
                painted = true;
                paintedAt = SteadyClock::now();
            }
        }
        return false;
    }
};

struct Result {
    double p50 = 0, p99 = 0;
    double roomP50 = 0, roomP99 = 0; // press to the audience window's picture
    int missing = 0;
};

Result measure(int buzzerCount, int rounds, bool audience) {
    bench::RealApp real([](AppConfig& c) { // the program believes it is on the buzzer Wi-Fi
        c.wifiSsid = c.buzzerNetwork;
        c.wifiIp = QStringLiteral("127.0.0.1");
    });
    KlingoraApp& app = real.app;
    const AppConfig& config = real.config;
    BuzzerCommunicationService& link = app.buzzerLink();
    bench::spinUntil([&] { return link.isListening; }, 5000);

    bench::BuzzerSockets buzzers(buzzerCount, config.udpPort);
    for (int i = 0; i < buzzerCount; ++i)
        buzzers.send(i, 100);
    bench::spinUntil([&] { return link.buzzers.size() == buzzerCount; }, 5000);
    GameProvider& game = app.game();
    Question q;
    q.questionText = QStringLiteral("Wer drückt zuerst?");
    q.answers = {{QStringLiteral("Ich"), true}, {QStringLiteral("Du"), false}};
    game.loadQuestions({q, q}, QStringLiteral("Bench"));
    auto start = game.startGame();
    bench::spinUntil([&] { return start.isReady(); }, 5000);
    if (audience) {
        app.audience().present();
        app.audience().resize(1920, 1080);
    }
    bench::spinUntil([] { return false; }, 300);

    PaintWatch watch;
    watch.room = audience ? &app.audience() : nullptr;
    qApp->installEventFilter(&watch);
    std::vector<double> latencies;
    std::vector<double> roomLatencies;
    Result r;
    int keepAliveNext = 0;
    const int visibleRows = std::min(buzzerCount, 8); // rows further down are scrolled away
    for (int round = 0; round < rounds; ++round) {
        bench::armNextRound(game, link);
        // The last buzz's firework has burnt out by the time the next question is asked.
        for (FireworkOverlay* firework : app.window()->findChildren<FireworkOverlay*>())
            delete firework;
        game.notifyChanged();
        for (int k = 0; k < 3; ++k) // the room keeps talking
            buzzers.send(keepAliveNext++ % buzzerCount, 100);
        // ... and the screen has come to rest (the last team's highlight has faded).
        bench::spinUntil([] { return false; }, 250);
        buzzers.drain(0, [](int, unsigned char, SteadyClock::time_point) {});

        const int presser = round % visibleRows;
        watch.team = link.buzzers[presser].get();
        watch.painted = false;
        watch.roomPainted = false;
        const auto t0 = SteadyClock::now();
        buzzers.send(presser, 101);
        if (!bench::spinUntil([&] { return watch.painted && (!audience || watch.roomPainted); }, 1000)) {
            ++r.missing;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(watch.paintedAt - t0).count());
        if (audience)
            roomLatencies.push_back(std::chrono::duration<double, std::milli>(watch.roomPaintedAt - t0).count());
    }
    qApp->removeEventFilter(&watch);
    r.p50 = bench::percentile(latencies, 0.50);
    r.p99 = bench::percentile(latencies, 0.99);
    if (audience) {
        r.roomP50 = bench::percentile(roomLatencies, 0.50);
        r.roomP99 = bench::percentile(roomLatencies, 0.99);
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    theme::apply(app);
    const int rounds = argc >= 2 ? std::max(200, std::atoi(argv[1])) : 300;
    std::printf("%7s %9s %7s %9s %9s %8s %12s %12s\n", "buzzers", "audience", "rounds", "p50_ms", "p99_ms", "missing",
                "room_p50_ms", "room_p99_ms");
    Result alone, withAudience;
    for (int count : {8, 32, 100}) {
        for (bool audience : {false, true}) {
            const Result r = measure(count, rounds, audience);
            (audience ? withAudience : alone) = r;
            std::printf("%7d %9s %7d %9.3f %9.3f %8d %12.3f %12.3f\n", count, audience ? "open" : "-", rounds, r.p50,
                        r.p99, r.missing, r.roomP50, r.roomP99);
            std::fflush(stdout);
        }
    }
    std::printf("p99_ms=%.3f\np99_ms_with_audience=%.3f\n", alone.p99, withAudience.p99);
    return 0;
}
