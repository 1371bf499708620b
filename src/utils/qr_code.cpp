/*
 * Encodes the text with libqrencode and paints the resulting module matrix into an RGB image. Each
 * dark module becomes one filled square, shifted by the quiet zone.
 */
#include "utils/qr_code.h"

#include <memory>

#include <QPainter>

#include <qrencode.h>

QImage qrCodeImage(const QString& text, int moduleSize) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest size that fits. Text that fits no version
    // gives a null code, and with it a null QImage below.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                          QRcode_free);
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    // For example, a 21-module code plus two quiet zones of 4 is 29 modules, which is 116 pixels
    // at the default moduleSize of 4.
    const int modules = code->width + 2 * kQuiet;
    QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of each data byte is read as "dark module" here.
            if (code->data[y * code->width + x] & 1)
                p.drawRect((x + kQuiet) * moduleSize, (y + kQuiet) * moduleSize, moduleSize, moduleSize);
        }
    }
    return image;
}
