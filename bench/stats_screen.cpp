// What the statistics screen costs with a long history: the time from opening it to its first
// painted frame, and the memory it holds while open (the heap in use, from the allocator, and
// the process's resident memory) — for a year of quiz nights (200 games of 8 teams) and for
// the soak's load (20 games of 120 teams). Opened and closed three times each, so memory that
// stays after closing shows as growth. Then one game's detail with 100 and 1,000 questions.
// Last line: open_ms_200x8=<v> heap_mb_200x8=<v>.
#include <malloc.h>

#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>

#include "app/navigator.h"
#include "bench_app.h"
#include "providers/game_provider.h"
#include "screens/stats_screen.h"
#include "utils/theme.h"

namespace {

double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double rssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

QList<GameResult> history(int games, int teams, int questions) {
    QList<GameResult> out;
    for (int g = 0; g < games; ++g) {
        GameResult game;
        game.playedAt = LocalDateTime{QDateTime(QDate(2026, 1, 1).addDays(g), QTime(20, 0)), 0};
        game.catalogName = QStringLiteral("Quizabend %1").arg(g + 1);
        for (int t = 0; t < teams; ++t)
            game.teams.append(TeamResult{QStringLiteral("Team %1").arg(t + 1), 0xFF2196F3u + quint32(t), (t * 7 + g) % 23});
        for (int q = 0; q < questions; ++q)
            game.questionResults.append(QuestionResult{QStringLiteral("Frage %1").arg(q + 1), QStringLiteral("Team 1"),
                                                       0xFF2196F3u, {}, q % 3 != 0, false});
        out.append(game);
    }
    return out;
}

struct Figures {
    double openMs = 0;    // the slowest of the three openings
    double heapOpenMb = 0; // heap in use while open, above the closed state
    double heapGrowthMb = 0; // heap after the third closing minus after the first
    double rssMb = 0;
};

Figures measure(int games, int teams, int questions) {
    bench::RealApp real;
    KlingoraApp& app = real.app;
    bench::spinUntil([] { return false; }, 300);
    app.game().history = history(games, teams, questions);

    Figures f;
    double heapAfterFirstClose = 0;
    for (int round = 0; round < 3; ++round) {
        malloc_trim(0);
        const double heapBefore = heapMb();
        QElapsedTimer open;
        open.start();
        app.navigator().pushNamed(QStringLiteral("/stats"));
        QWidget* screen = app.navigator().top();
        screen->repaint(); // the first frame, with every card laid out
        f.openMs = std::max(f.openMs, double(open.nsecsElapsed()) / 1e6);
        bench::spinUntil([] { return false; }, 200);
        f.heapOpenMb = std::max(f.heapOpenMb, heapMb() - heapBefore);
        f.rssMb = std::max(f.rssMb, rssMb());
        app.navigator().pop();
        bench::spinUntil([] { return false; }, 300);
        // The closed screen goes with deleteLater, which a hand-run event loop never reaches.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0);
        if (round == 0)
            heapAfterFirstClose = heapMb();
        else
            f.heapGrowthMb = heapMb() - heapAfterFirstClose;
    }
    return f;
}

// One game's detail sheet with its question rows.
Figures measureDetail(int questions) {
    bench::RealApp real;
    KlingoraApp& app = real.app;
    app.game().history = history(1, 8, questions);
    app.navigator().pushNamed(QStringLiteral("/stats"));
    auto* screen = qobject_cast<StatsScreen*>(app.navigator().top());
    bench::spinUntil([] { return false; }, 300);
    Figures f;
    malloc_trim(0);
    const double heapBefore = heapMb();
    QElapsedTimer open;
    open.start();
    GameDetailSheet* sheet = screen->openDetail(0);
    app.window()->repaint();
    f.openMs = double(open.nsecsElapsed()) / 1e6;
    bench::spinUntil([] { return false; }, 200);
    f.heapOpenMb = heapMb() - heapBefore;
    sheet->close();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    theme::apply(qapp);
    struct Case {
        int games, teams, questions;
    };
    const Case cases[] = {{20, 8, 40}, {200, 8, 40}, {20, 120, 40}};
    Figures year;
    for (const Case& c : cases) {
        const Figures f = measure(c.games, c.teams, c.questions);
        std::printf("%3d games x %3d teams: open %.1f ms, heap while open +%.1f MB, heap growth after 3 visits %.2f MB, "
                    "process rss %.1f MB\n",
                    c.games, c.teams, f.openMs, f.heapOpenMb, f.heapGrowthMb, f.rssMb);
        std::fflush(stdout);
        if (c.games == 200)
            year = f;
    }
    for (int questions : {100, 1000}) {
        const Figures f = measureDetail(questions);
        std::printf("detail of a game with %4d questions: open %.1f ms, heap while open +%.1f MB\n", questions, f.openMs,
                    f.heapOpenMb);
        std::fflush(stdout);
    }
    std::printf("open_ms_200x8=%.1f heap_mb_200x8=%.1f\n", year.openMs, year.heapOpenMb);
    return 0;
}
