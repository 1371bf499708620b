#pragma once

#include <QImage>
#include <QString>

// The text as a QR code (error correction M), black on white with the standard quiet zone of
// four modules, each module `moduleSize` pixels. A null image when the text does not fit.
QImage qrCodeImage(const QString& text, int moduleSize = 4);
