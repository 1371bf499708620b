/*
 * Draws fixed scenes onto a 640 × 480 canvas with QPainter and encodes the result as PNG. Each
 * scene is a function painting over a white canvas: usually a gradient sky down to a horizon and
 * ground below it, then shapes drawn back to front so later ones cover earlier ones. scenes() maps
 * each name to its function for png(), while names() lists the same eight names in a fixed order.
 */
#include "sample_pictures.h"

#include <cmath>

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

// The gradient runs from y 0 to the horizon, and only that band is filled. Without a horizon it
// covers the whole canvas.
void sky(QPainter& p, QColor top, QColor bottom, int horizon = kH) {
    QLinearGradient g(0, 0, 0, horizon);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(0, 0, kW, horizon, g);
}

// Fills from the given row to the bottom, so from 360 gives a 120-pixel band.
void meadow(QPainter& p, int from) { p.fillRect(0, from, kW, kH - from, QColor(0x5DAA45)); }

void sun(QPainter& p) {
    sky(p, QColor(0x4FA3E0), QColor(0xBFE3FA));
    p.setPen(QPen(QColor(0xFFB300), 12, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(kW / 2.0, kH / 2.0);
    // Draws twelve rays at 30° steps (π/6), each from radius 120 to 190 around the centre. The
    // disk of radius 100 drawn afterwards leaves a 20-pixel gap before the rays.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        p.drawLine(c + QPointF(std::cos(a) * 120, std::sin(a) * 120), c + QPointF(std::cos(a) * 190, std::sin(a) * 190));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFD54F));
    p.drawEllipse(c, 100, 100);
}

void house(QPainter& p) {
    sky(p, QColor(0x81C7F5), QColor(0xE1F5FE), 360);
    meadow(p, 360);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xEFD9B4));
    p.drawRect(200, 200, 240, 180);
    p.setBrush(QColor(0xC62828));
    // The roof base at y 205 lies 5 pixels below the wall top at 200, so the roof covers the
    // wall's upper edge.
    p.drawPolygon(QPolygonF({QPointF(180, 205), QPointF(320, 90), QPointF(460, 205)}));
    p.setBrush(QColor(0x6D4C41));
    p.drawRect(295, 290, 50, 90);
    p.setBrush(QColor(0x90CAF9));
    p.drawRect(225, 240, 50, 45);
    p.drawRect(365, 240, 50, 45);
}

void tree(QPainter& p) {
    sky(p, QColor(0x9FD8F7), QColor(0xF1F8E9), 390);
    meadow(p, 390);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x795548));
    // The trunk is drawn first and reaches up to y 250, inside the crown, which ends at 310, so
    // the crown hides the trunk's top. The apples go last so they sit on the leaves.
    p.drawRect(295, 250, 50, 150);
    p.setBrush(QColor(0x2E7D32));
    p.drawEllipse(QPointF(320, 190), 150, 120);
    p.setBrush(QColor(0x43A047));
    p.drawEllipse(QPointF(260, 170), 80, 70);
    p.drawEllipse(QPointF(380, 210), 80, 60);
    p.setBrush(QColor(0xE53935));
    for (const QPointF& apple : {QPointF(250, 210), QPointF(350, 150), QPointF(400, 230), QPointF(300, 240)})
        p.drawEllipse(apple, 12, 12);
}

void sailboat(QPainter& p) {
    sky(p, QColor(0x64B5F6), QColor(0xE3F2FD), 320);
    // The water fills everything below the horizon at 320, and the hull's top edge lies on that
    // line.
    p.fillRect(0, 320, kW, kH - 320, QColor(0x1565C0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5D4037));
    p.drawPolygon(QPolygonF({QPointF(170, 320), QPointF(470, 320), QPointF(420, 380), QPointF(220, 380)}));
    p.setBrush(QColor(0x424242));
    p.drawRect(316, 80, 8, 240);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(330, 90), QPointF(330, 305), QPointF(450, 305)}));
    p.setBrush(QColor(0xFFCA28));
    p.drawPolygon(QPolygonF({QPointF(310, 110), QPointF(310, 305), QPointF(210, 305)}));
}

void snowman(QPainter& p) {
    sky(p, QColor(0x455A64), QColor(0xB0BEC5), 380);
    p.fillRect(0, 380, kW, kH - 380, Qt::white);
    // The balls get a grey outline so that white on white stays visible. The pen is cleared before
    // the features are drawn.
    p.setPen(QPen(QColor(0xCFD8DC), 3));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(320, 350), 105, 95);
    p.drawEllipse(QPointF(320, 215), 75, 68);
    p.drawEllipse(QPointF(320, 115), 52, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x212121));
    p.drawEllipse(QPointF(302, 105), 6, 6);
    p.drawEllipse(QPointF(338, 105), 6, 6);
    for (int y : {190, 220, 250})
        p.drawEllipse(QPointF(320, y), 7, 7);
    // The hat crown spans y 40 to 70 and the brim 66 to 76. The brim overlaps the head, whose top
    // is at 115 − 48 = 67.
    p.drawRect(280, 40, 80, 30);
    p.drawRect(265, 66, 110, 10);
    p.setBrush(QColor(0xFF7043));
    p.drawPolygon(QPolygonF({QPointF(318, 115), QPointF(318, 127), QPointF(370, 121)}));
}

void moon(QPainter& p) {
    sky(p, QColor(0x0D1B3E), QColor(0x283593));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFF59D));
    QPainterPath crescent;
    crescent.addEllipse(QPointF(300, 230), 120, 120);
    QPainterPath bite;
    bite.addEllipse(QPointF(355, 200), 110, 110);
    // The crescent is one disk minus a second disk shifted up and right, so only a sickle remains.
    p.drawPath(crescent.subtracted(bite));
    for (const QPointF& star : {QPointF(480, 90), QPointF(540, 200), QPointF(120, 80), QPointF(450, 380), QPointF(90, 330)}) {
        QPolygonF points;
        for (int i = 0; i < 10; ++i) {
            // Ten points alternate between radius 22 and 9 at 36° steps, starting straight up at
            // −π/2, which gives a five-pointed star.
            const double r = i % 2 == 0 ? 22 : 9;
            const double a = -M_PI / 2 + i * M_PI / 5;
            points << star + QPointF(std::cos(a) * r, std::sin(a) * r);
        }
        p.drawPolygon(points);
    }
}

void rainbow(QPainter& p) {
    sky(p, QColor(0x90CAF9), QColor(0xE3F2FD), 400);
    meadow(p, 400);
    const QColor bands[] = {QColor(0xE53935), QColor(0xFB8C00), QColor(0xFDD835), QColor(0x43A047),
                            QColor(0x1E88E5), QColor(0x3949AB), QColor(0x8E24AA)};
    p.setBrush(Qt::NoBrush);
    // Seven bands run from radius 280 down to 160 in steps of 20 with pen width 20, so adjacent
    // bands touch. drawArc counts in sixteenths of a degree, so 0 to 180·16 is the upper half,
    // centred on the horizon at y 400.
    int r = 280;
    for (const QColor& c : bands) {
        p.setPen(QPen(c, 20, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(QRectF(320 - r, 400 - r, 2 * r, 2 * r), 0, 180 * 16);
        r -= 20;
    }
}

void mountain(QPainter& p) {
    sky(p, QColor(0x4FC3F7), QColor(0xE1F5FE), 330);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6D6D6D));
    // The snow cap's corners lie on the flanks of the large peak, whose slope is one pixel per
    // pixel: at x 245, the flank is at 330 − (245 − 40) = 125.
    p.drawPolygon(QPolygonF({QPointF(40, 330), QPointF(300, 70), QPointF(560, 330)}));
    p.setBrush(QColor(0x8D8D8D));
    p.drawPolygon(QPolygonF({QPointF(330, 330), QPointF(480, 160), QPointF(640, 330)}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(245, 125), QPointF(300, 70), QPointF(355, 125), QPointF(320, 115), QPointF(300, 135),
                             QPointF(275, 115)}));
    // The lake is filled after the mountains, so it cuts off their bases cleanly at y 330.
    p.fillRect(0, 330, kW, kH - 330, QColor(0x0277BD));
    p.setBrush(QColor(0x4FC3F7));
    p.drawEllipse(QPointF(200, 400), 90, 8);
}

using Scene = void (*)(QPainter&);

// The hash is built once on first use. It keeps no order, which is why names() has its own list.
const QHash<QString, Scene>& scenes() {
    static const QHash<QString, Scene> all{
        {QStringLiteral("sonne"), sun},         {QStringLiteral("haus"), house},
        {QStringLiteral("baum"), tree},         {QStringLiteral("segelboot"), sailboat},
        {QStringLiteral("schneemann"), snowman}, {QStringLiteral("mond"), moon},
        {QStringLiteral("regenbogen"), rainbow}, {QStringLiteral("berg"), mountain}};
    return all;
}

} // namespace

namespace sample_pictures {

QStringList names() {
    return {QStringLiteral("sonne"), QStringLiteral("haus"),       QStringLiteral("baum"),       QStringLiteral("segelboot"),
            QStringLiteral("schneemann"), QStringLiteral("mond"), QStringLiteral("regenbogen"), QStringLiteral("berg")};
}

QByteArray png(const QString& name) {
    // The canvas is white before any scene is drawn, so an unknown name gives a blank white
    // picture.
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const auto it = scenes().constFind(name); it != scenes().cend())
            (*it)(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into bytes through the buffer, which was opened for writing just before.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace sample_pictures
