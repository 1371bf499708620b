// Paint time of the reveal picture box while tiles fall: a 24-megapixel JPEG in a box the
// size it has in a 1920×1080 window, one repaint per fallen tile (what the fastest tempo asks
// five times a second). The picture is scaled once per size; each frame paints the scaled
// copy and the remaining tiles. Prints p50/p99/max of the tile frames and the first frame
// (which includes the one scaling); last line p99_ms=<value>.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "bench_support.h"
#include "screens/dalli_klick_game_screen.h"
#include "utils/theme.h"

namespace {

// A photo-like 6000 × 4000 picture: gradients and noise, so the JPEG is as heavy as a real one.
QString writeBigJpeg(const QTemporaryDir& dir) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random() % 24);
            line[x] = qRgb((x * 255 / 6000 + n) % 256, (y * 255 / 4000 + n) % 256, ((x + y) % 256 + n) % 256);
        }
    }
    const QString path = dir.filePath(QStringLiteral("photo_24mp.jpg"));
    image.save(path, "JPEG", 90);
    return path;
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::apply(app);
    QTemporaryDir dir;
    const QString photo = writeBigJpeg(dir);

    // In a 1920 × 1080 window the picture area takes two thirds of the width below the bars.
    RevealPictureBox box;
    box.resize(1260, 900);
    box.show();
    QElapsedTimer load;
    load.start();
    box.setImagePath(photo);
    const double loadMs = double(load.nsecsElapsed()) / 1e6;

    // Each frame is drawn into one window-sized surface, as the raster backing store does.
    QImage surface(box.size(), QImage::Format_ARGB32_Premultiplied);
    auto paint = [&box, &surface] {
        QPainter p(&surface);
        box.render(&p);
    };
    std::array<bool, DalliKlickGame::kTiles> tiles{};
    std::vector<double> frames;
    double firstFrame = 0;
    std::mt19937 random(11);
    for (int round = 0; round < 4; ++round) {
        tiles.fill(true);
        std::vector<int> order(DalliKlickGame::kTiles);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        box.setState(tiles, false, QStringLiteral("Antwort"), std::nullopt, false);
        auto start = std::chrono::steady_clock::now();
        paint();
        if (round == 0)
            firstFrame = ms(std::chrono::steady_clock::now() - start);
        for (int i : order) {
            tiles[size_t(i)] = false;
            box.setState(tiles, false, QStringLiteral("Antwort"), std::nullopt, false);
            start = std::chrono::steady_clock::now();
            paint();
            frames.push_back(ms(std::chrono::steady_clock::now() - start));
        }
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    std::printf("picture load (24 MP JPEG, once per picture): %.1f ms\n", loadMs);
    std::printf("first frame (includes the one scaling to 1260x900): %.1f ms\n", firstFrame);
    std::printf("tile frames: %zu, p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", frames.size(), bench::percentile(sorted, 0.50),
                bench::percentile(sorted, 0.99), sorted.back());
    std::printf("p99_ms=%.3f\n", bench::percentile(sorted, 0.99));
    return 0;
}
