// The PDF of a game with 8 teams and 50, 500 and 5,000 question results: wall time to lay out
// and render it (median of 5) and the peak memory of a process that does only that.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>

#include "services/game_pdf.h"

namespace {

// Builds a game with 8 teams and `results` question results, where every fifth result (i % 5 == 4)
// is unanswered and the others are correct unless i % 3 == 0; e.g. i = 3 is answered but wrong,
// and i = 4 is unanswered.
GameResult bigGame(int results) {
    GameResult g;
    g.playedAt = LocalDateTime{QDateTime(QDate(2025, 3, 14), QTime(20, 30)), 0};
    g.catalogName = QStringLiteral("Großes Finale");
    for (int t = 0; t < 8; ++t)
        g.teams.append(TeamResult{QStringLiteral("Team %1").arg(t + 1), 0xFF2196F3u + static_cast<quint32>(t) * 0x101010u, 40 - t});
    for (int i = 0; i < results; ++i) {
        QuestionResult r;
        r.questionText = QStringLiteral("Frage %1: Welcher Fluss fließt durch Köln, Düsseldorf und Basel?").arg(i + 1);
        r.unanswered = i % 5 == 4;
        if (!r.unanswered) {
            r.teamName = QStringLiteral("Team %1").arg(i % 8 + 1);
            r.teamColor = 0xFF4CAF50;
            r.answerChosen = QStringLiteral("Rhein");
            r.correct = i % 3 != 0;
        }
        g.questionResults.append(r);
    }
    return g;
}

// Runs in the child process: it renders the same game five times and prints the median
// milliseconds, the peak resident size from getrusage and the PDF's byte count, separated by
// spaces, for the parent to parse.
int measureOne(int results) {
    const GameResult game = bigGame(results);
    std::vector<double> times;
    qsizetype bytes = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        bytes = game_pdf::render(game, {QStringLiteral("https://www.pultara.example"), QByteArray()}).size();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // With five sorted runs, index 5 / 2 = 2 is the median.
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %lld\n", times[times.size() / 2], usage.ru_maxrss, static_cast<long long>(bytes));
    return 0;
}

} // namespace

// With "--one N" the process measures one size and exits before any QCoreApplication exists;
// otherwise the parent starts itself once per size, so each peak memory reading covers a single
// size only.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--one") == 0)
        return measureOne(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    std::printf("%8s %10s %12s %10s\n", "results", "ms", "peak_rss_MB", "pdf_KB");
    double ms500 = 0;
    for (int results : {50, 500, 5000}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(results)});
        // Waits up to ten minutes; a child that fails or times out leaves fewer than three fields,
        // and the whole run stops with exit code 1.
        child.waitForFinished(600000);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() < 3) {
            std::fprintf(stderr, "measurement of %d results failed\n", results);
            return 1;
        }
        const double ms = parts[0].toDouble();
        // The second and third fields are divided by 1024 for the MB and KB columns.
        std::printf("%8d %10.2f %12.1f %10.1f\n", results, ms, parts[1].toDouble() / 1024.0, parts[2].toDouble() / 1024.0);
        std::fflush(stdout);
        // Only the 500-result row feeds the summary line.
        if (results == 500)
            ms500 = ms;
    }
    std::printf("pdf_ms_500=%.2f\n", ms500);
    return 0;
}
