/*
 * Holds the program's font families and colour helpers. The first call to any font accessor or to
 * apply registers the bundled Roboto and icon fonts from the resources and keeps the family names
 * the font database reports; later calls reuse those names. apply then installs the accessibility
 * factory and the plain-text label style, and sets the application-wide font, palette and base
 * style sheet.
 */
#include "utils/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

#include "utils/widgets.h"

namespace theme {

namespace {
// Fallback names, used if a font fails to load; replaced by the family the font database reports.
QString gIconFamily = QStringLiteral("Material Icons");
QString gTextFamily = QStringLiteral("Roboto");
bool gLoaded = false;

void loadFonts() {
    if (gLoaded)
        return;
    // Set before loading, so a failed load is not retried on the next call.
    gLoaded = true;
    for (const char* file : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Medium.ttf", ":/fonts/Roboto-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id >= 0)
            gTextFamily = QFontDatabase::applicationFontFamilies(id).value(0, gTextFamily);
    }
    const int iconId = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    if (iconId >= 0)
        gIconFamily = QFontDatabase::applicationFontFamilies(iconId).value(0, gIconFamily);
}
} // namespace

QColor withAlpha(const QColor& c, double opacity) {
    QColor out = c;
    // Multiplies the existing alpha rather than replacing it: a colour at alpha 0.5 with opacity
    // 0.4 ends at 0.2.
    out.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return out;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    // Per channel a + (b − a)·t; for example, t = 0.5 between black and white gives 0.5 in red,
    // green and blue.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QString css(const QColor& c) {
    // Alpha is written as an integer from 0 to 255, the form Qt style sheets read in rgba().
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString iconFamily() {
    loadFonts();
    return gIconFamily;
}

QFont font(double pointSize, QFont::Weight weight) {
    loadFonts();
    QFont f(gTextFamily);
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    return f;
}

QFont iconFont(int pixelSize) {
    loadFonts();
    QFont f(gIconFamily);
    f.setPixelSize(pixelSize);
    // NoFontMerging stops Qt from taking a glyph the icon font lacks from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void apply(QApplication& app) {
    // Both installers guard against repeats, so apply may run more than once.
    installAccessibility();
    installPlainTextLabels(app);
    loadFonts();
    QFont base(gTextFamily);
    base.setPointSizeF(10.5);
    // Colour emoji come from the system's emoji font when Roboto has no glyph.
    base.setFamilies({gTextFamily, QStringLiteral("Noto Color Emoji")});
    app.setFont(base);

    QPalette p = app.palette();
    p.setColor(QPalette::Window, kBackground);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, kDarkText);
    p.setColor(QPalette::WindowText, kDarkText);
    p.setColor(QPalette::ButtonText, kDarkText);
    p.setColor(QPalette::Highlight, kPrimary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    app.setPalette(p);

    // The colours here match kPrimary and kDivider but are written out literally, so changing
    // those constants does not change this sheet. On focus the border grows by 1 px and the
    // padding shrinks by 1 px, so the text does not move.
    app.setStyleSheet(QStringLiteral(R"(
        QToolTip { color: white; background: #616161; border: none; padding: 4px 8px; border-radius: 4px; }
        QLineEdit { background: white; border: 1px solid #E0E0E0; border-radius: 8px; padding: 6px 10px;
                    selection-background-color: #2B3A8A; }
        QLineEdit:focus { border: 2px solid #2B3A8A; padding: 5px 9px; }
        QScrollArea { background: transparent; border: none; }
        QScrollArea > QWidget > QWidget { background: transparent; }
        QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
        QScrollBar::handle:vertical { background: #C7C7C7; border-radius: 3px; min-height: 30px; }
        QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
        QDialog { background: white; }
    )"));
}

} // namespace theme
