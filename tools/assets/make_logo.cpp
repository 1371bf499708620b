// Draws Pultara's wordmark into assets/images/logo.png: a navy badge with a gold buzzer dome
// and the name in white Roboto Bold. It reads well on the navy app bars and on white paper.
// With --icon it draws the square program icon instead: the badge with the dome alone, for
// assets/icons/hicolor/<n>x<n>/apps/pultara.png.
//
//   pultara-make-logo <output.png> <Roboto-Bold.ttf>
//   pultara-make-logo --icon <output.png> <pixels>
#include <cstdio>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// The gold dome on its dark base, drawn for a 160 x 144 box at the origin.
void drawBuzzer(QPainter& p) {
    const QRectF base(34, 86, 92, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1A, 0x1A, 0x2E));
    p.drawRoundedRect(base, 8, 8);
    QLinearGradient gold(QPointF(0, 30), QPointF(0, 92));
    gold.setColorAt(0, QColor(0xF2, 0xD3, 0x6B));
    gold.setColorAt(1, QColor(0xBF, 0x9B, 0x30));
    p.setBrush(gold);
    QPainterPath dome;
    dome.moveTo(44, 90);
    dome.cubicTo(44, 28, 116, 28, 116, 90);
    dome.closeSubpath();
    p.drawPath(dome);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QRectF(60, 44, 18, 12));
}

int drawIcon(const QString& output, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / 160.0, pixels / 160.0);
    QPainterPath badge;
    badge.addRoundedRect(QRectF(4, 4, 152, 152), 34, 34);
    p.fillPath(badge, QColor(0x2B, 0x3A, 0x8A));
    p.setPen(QPen(QColor(0xBF, 0x9B, 0x30), 6));
    p.drawPath(badge);
    p.translate(0, 6); // the dome's box is 144 high: centred in the square
    drawBuzzer(p);
    p.end();
    return image.save(output) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--icon")
        return drawIcon(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc < 3) {
        std::fprintf(stderr, "usage: pultara-make-logo <output.png> <Roboto-Bold.ttf>\n"
                             "       pultara-make-logo --icon <output.png> <pixels>\n");
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[2]));
    const QString family = id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QStringLiteral("Sans");

    const QSize size(560, 144);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Badge
    QPainterPath badge;
    badge.addRoundedRect(QRectF(2, 2, size.width() - 4, size.height() - 4), 30, 30);
    p.fillPath(badge, QColor(0x2B, 0x3A, 0x8A));
    p.setPen(QPen(QColor(0xBF, 0x9B, 0x30), 4));
    p.drawPath(badge);

    // Buzzer: a gold dome on a dark base
    drawBuzzer(p);

    // Name
    QFont font(family);
    font.setPixelSize(78);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::PercentageSpacing, 102);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(150, 0, size.width() - 170, size.height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Pultara"));
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
