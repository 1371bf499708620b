#pragma once

#include <functional>

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

class Clock;
class QHBoxLayout;
class QApplication;
class QVBoxLayout;

// The small UI kit every screen is built from.

// Screens redraw on every change of the engine; a style sheet or font set again unchanged
// still costs a full re-polish and relayout. These set only what differs.
void restyle(QWidget* widget, const QString& styleSheet);
void refont(QWidget* widget, const QFont& font);

// Icon glyph labels hidden from assistive technology; installed once by theme::apply.
void installAccessibility();

// Every label shows its text as it stands, unless it asks for Qt::RichText itself: team names,
// questions and error messages come from buzzers, phones, files and servers, and a question
// such as "Wofür steht <br> in HTML?" must not be read as markup. Installed once by theme::apply.
void installPlainTextLabels(QApplication& app);

// A glyph of the icon font.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const QString& glyph, int size, const QColor& color, QWidget* parent = nullptr);
    void setGlyph(const QString& glyph, const QColor& color);
    void setColor(const QColor& color);
};

// One line of text that is cut with "…" when it gets less width than it needs (long team
// and catalog names), instead of being clipped or pushing its neighbours aside. The whole
// text stays its tooltip and its accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return _full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _elide();
    QString _full;
};

// Wrapped text of at most `maxLines` lines; the last one is cut with "…" when the text
// needs more (descriptions in lists). The whole text is its accessible name.
class ClampedLabel : public QWidget {
    Q_OBJECT
public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr, Qt::Alignment alignment = Qt::AlignLeft);
    QString text() const { return _text; }
    void setText(const QString& text);
    // The lines as drawn at the current width (the last may end in "…").
    QStringList shownLines() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList _lines(int width) const;
    QString _text;
    int _maxLines;
    Qt::Alignment _alignment;
};

// A plain button that holds other widgets in a layout (a chip, a title with a pencil): its
// size follows what it holds, so nothing inside is clipped.
class LayoutButton : public QPushButton {
    Q_OBJECT
public:
    explicit LayoutButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// A button with an optional icon before its text.
class Button : public QPushButton {
    Q_OBJECT
public:
    enum class Style { Filled, Outlined, Text };
    Button(const QString& text, const QString& glyph, Style style, const QColor& color, QWidget* parent = nullptr);
    void setLabel(const QString& text);
    QString label() const;
    void setColor(const QColor& color);
    void setTextPointSize(double pt);
    void setPadding(int vertical, int horizontal);
    // Opacity of the whole button while disabled (default: grey look instead).
    void setDisabledOpacity(double opacity);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _restyle();
    void _applyEnabled();
    Style _style;
    QColor _color;
    IconLabel* _icon = nullptr;
    QLabel* _text = nullptr;
    int _vPad = 10;
    int _hPad = 16;
    double _disabledOpacity = -1;
};

// A round icon-only button (app bars, rows).
class IconButton : public QPushButton {
    Q_OBJECT
public:
    IconButton(const QString& glyph, int size, const QColor& color, const QString& tooltip = {}, QWidget* parent = nullptr);
    void setGlyph(const QString& glyph, const QColor& color);

private:
    IconLabel* _icon;
};

// Navy app bar: title widget at the left, actions at the right.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(QWidget* parent = nullptr);
    void setLeading(QWidget* widget);
    void setTitleWidget(QWidget* widget);
    void setTitle(const QString& text);
    void addAction(QWidget* widget);
    static QLabel* logo(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QHBoxLayout* _layout;
    int _actionsAt = 0;
};

// White card with rounded corners (radius 12) and a light shadow.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, int radius = 12);
    void setBackground(const QColor& c) { _background = c; update(); }
    void setBorder(const QColor& c, int width) { _border = c; _borderWidth = width; update(); }
    void setShadow(const QColor& c, int blur);
    // A clickable card reports a click anywhere outside its own buttons.
    void setClickable(bool on);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _clickable = false;
    int _radius;
    QColor _background = Qt::white;
    QColor _border = Qt::transparent;
    int _borderWidth = 0;
};

// A coloured circle (team colours).
class ColorDot : public QWidget {
    Q_OBJECT
public:
    ColorDot(const QColor& color, int diameter, QWidget* parent = nullptr);
    void setColor(const QColor& c) {
        if (c != _color) {
            _color = c;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _color;
};

// Transient message at the bottom of the window: green, red or orange; shown only while the
// screen that asked for it is visible, and removed when that screen goes.
namespace MessageBar {
void show(QWidget* screen, Clock& clock, const QString& text, const QColor& color, int durationMs = 4000);
inline void success(QWidget* s, Clock& c, const QString& t, int ms = 4000) { show(s, c, t, QColor(0xFF4CAF50), ms); }
inline void failure(QWidget* s, Clock& c, const QString& t, int ms = 4000) { show(s, c, t, QColor(0xFFF44336), ms); }
inline void warning(QWidget* s, Clock& c, const QString& t, int ms = 4000) { show(s, c, t, QColor(0xFFFF9800), ms); }
// The message bar showing in `window`, if any (tests read it).
QLabel* current(QWidget* window);
} // namespace MessageBar

// A modal dialog in the program's look: title, content, a row of buttons. Opened with
// open(); tests find it by object name and click its buttons.
class Dialog : public QDialog {
    Q_OBJECT
public:
    Dialog(QWidget* parent, const QString& objectName, const QString& title);
    QVBoxLayout* content() const { return _content; }
    QLabel* titleLabel() const { return _title; }
    // Adds a button; `onClick` runs after the dialog has been closed when `closes` is set.
    Button* addButton(const QString& text, Button::Style style, const QColor& color, std::function<void()> onClick,
                      bool closes = true, const QString& glyph = {});
    QHBoxLayout* buttonRow() const { return _buttons; }
    // A dialog that only its own buttons may close (no Escape, no outside tap).
    void setDismissible(bool on) { _dismissible = on; }
    void reject() override;

private:
    bool _dismissible = true;
    QLabel* _title;
    QVBoxLayout* _content;
    QHBoxLayout* _buttons;
};

// "Abbrechen"/"Weiterspielen" first, the destructive choice second in red with white text.
Dialog* confirmDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                      const QString& harmless, const QString& destructive, std::function<void()> onConfirm);

// The layer above all screen content of a window; lets the pointer through.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    static OverlayLayer* of(QWidget* anyWidgetInWindow);
    explicit OverlayLayer(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Draws a picture from a stored path: "asset:" resources (placeholder when missing) or
// files (nothing when unreadable). `cover` crops to fill; otherwise the whole picture fits.
QWidget* imageFromPath(const QString& path, bool cover, int height, int width, QWidget* parent = nullptr);
QWidget* _imagePlaceholder(int width, int height, QWidget* parent = nullptr);

// A picture that scales into its box.
class ImageView : public QWidget {
    Q_OBJECT
public:
    ImageView(QPixmap pixmap, bool cover, QWidget* parent = nullptr);
    const QPixmap& pixmap() const { return _pixmap; }
    // With a fixed height, the picture's width at that height (at most three times the
    // height), so a preview placed with an alignment is as wide as its picture.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap _pixmap;
    bool _cover;
};

// Runs `fn` after the current frame has been drawn (the next turn of the event loop).
void afterFrame(QObject* context, std::function<void()> fn);

// On/off switch: on, a navy knob on a navy track at 40 %; off, a grey knob on a grey track
// at 30 %.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A selectable chip; the chosen one is navy with white text.
class Chip : public QPushButton {
    Q_OBJECT
public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _restyle();
};
