#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Pictures we draw ourselves for the vendor stand-in's library and the demo's picture-reveal
// catalog: simple scenes, clear enough to be guessed once enough tiles are open.
namespace sample_pictures {
// The names that draw something: "sonne", "haus", "baum", ...
QStringList names();
// The scene as PNG bytes (640 × 480); an unknown name gives a white picture.
QByteArray png(const QString& name);
} // namespace sample_pictures
