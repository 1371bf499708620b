#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

// One look for the whole program: colours, fonts and icon glyphs, defined once.
namespace theme {

inline const QColor kPrimary{0xFF2B3A8A};     // navy: app bars, primary buttons, headings
inline const QColor kAccent{0xFFBF9B30};      // gold
inline const QColor kError{0xFFB00020};
inline const QColor kBackground{0xFFF5F5F5};
inline const QColor kDarkText{0xFF1A1A2E};
inline const QColor kSuccess{0xFF4CAF50};     // message bar green
inline const QColor kFailure{0xFFF44336};     // message bar red
inline const QColor kWarning{0xFFFF9800};     // message bar orange
inline const QColor kGrey{0xFF9E9E9E};
inline const QColor kLightGrey{0xFFBDBDBD};
inline const QColor kDivider{0xFFE0E0E0};

// Colours are ARGB numbers in the records; this reads them including alpha.
inline QColor argb(quint32 value) { return QColor::fromRgba(value); }
QColor withAlpha(const QColor& c, double opacity);
QString css(const QColor& c); // "rgba(r,g,b,a)"
// Linear mix of two colours (alpha included): t = 0 gives a, t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, double t);

// Loads Roboto and the icon font from the resources and installs the palette, the default
// font and the style sheet. Safe to call more than once.
void apply(QApplication& app);

QFont font(double pointSize, QFont::Weight weight = QFont::Normal);
QFont iconFont(int pixelSize);
QString iconFamily();

// Glyphs of the Material Icons font.
namespace icon {
inline const QString wifi = QStringLiteral("\ue63e");
inline const QString wifiOff = QStringLiteral("\ue648");
inline const QString barChart = QStringLiteral("\ue26b");
inline const QString settings = QStringLiteral("\ue8b8");
inline const QString play = QStringLiteral("\ue037");
inline const QString gamepad = QStringLiteral("\uea28");
inline const QString flashlight = QStringLiteral("\uf00b");
inline const QString link = QStringLiteral("\ue157");
inline const QString linkOff = QStringLiteral("\ue16f");
inline const QString close = QStringLiteral("\ue5cd");
inline const QString check = QStringLiteral("\ue5ca");
inline const QString colorize = QStringLiteral("\ue3b8");
inline const QString emptyCircle = QStringLiteral("\ue836");
inline const QString add = QStringLiteral("\ue145");
inline const QString batteryFull = QStringLiteral("\ue1a4");
inline const QString battery5 = QStringLiteral("\uebd4");
inline const QString battery4 = QStringLiteral("\uebe2");
inline const QString battery3 = QStringLiteral("\uebdd");
inline const QString battery2 = QStringLiteral("\uebe0");
inline const QString battery1 = QStringLiteral("\uebd9");
inline const QString science = QStringLiteral("\uea4b");
inline const QString arrowBack = QStringLiteral("\ue5c4");
inline const QString musicNote = QStringLiteral("\ue405");
inline const QString musicOff = QStringLiteral("\ue440");
inline const QString stop = QStringLiteral("\ue047");
inline const QString skipNext = QStringLiteral("\ue044");
inline const QString refresh = QStringLiteral("\ue5d5");
inline const QString edit = QStringLiteral("\ue3c9");
inline const QString lock = QStringLiteral("\ue897");
inline const QString replay = QStringLiteral("\ue042");
inline const QString home = QStringLiteral("\ue88a");
inline const QString cancel = QStringLiteral("\ue5c9");
inline const QString checkCircle = QStringLiteral("\ue86c");
inline const QString zoomIn = QStringLiteral("\ue8ff");
inline const QString checklist = QStringLiteral("\ue6b1");
inline const QString visibility = QStringLiteral("\ue8f4");
inline const QString list = QStringLiteral("\ue896");
inline const QString lightbulb = QStringLiteral("\ue0f0");
inline const QString remove = QStringLiteral("\ue15b");
inline const QString chevronLeft = QStringLiteral("\ue5cb");
inline const QString chevronRight = QStringLiteral("\ue5cc");
inline const QString hideImage = QStringLiteral("\uf022");
inline const QString quiz = QStringLiteral("\uf04c");
inline const QString image = QStringLiteral("\ue3f4");
inline const QString search = QStringLiteral("\ue8b6");
inline const QString upload = QStringLiteral("\ue2c6");
inline const QString download = QStringLiteral("\ue2c4");
inline const QString trash = QStringLiteral("\ue872");
inline const QString timer = QStringLiteral("\ue425");
inline const QString openInNew = QStringLiteral("\ue89e");
inline const QString systemUpdate = QStringLiteral("\ue62a");
inline const QString sweep = QStringLiteral("\ue16c");
inline const QString trophy = QStringLiteral("\uea23");
inline const QString book = QStringLiteral("\uea19");
inline const QString pdf = QStringLiteral("\ue415");
inline const QString minusCircle = QStringLiteral("\ue15d");
} // namespace icon

} // namespace theme

// Layout constants shared by the screens.
constexpr bool isDesktop = true;
constexpr int kButtonFontSize = 17;
constexpr int kButtonPadding(bool desktop = isDesktop) { return desktop ? 18 : 14; }
constexpr int kListItemHeight(bool desktop = isDesktop) { return desktop ? 56 : 48; }
