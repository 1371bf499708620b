/*
 * Provides the shared widget kit for the screens: labels that elide or clamp their text, buttons
 * styled through generated style sheets, the app bar, cards, dialogs, a floating message bar, a
 * per-window overlay layer, image views and a helper that runs code after the next painted frame.
 * Styling goes through restyle and refont, which assign only when the value differs. The message
 * bar and the overlay layer find their existing instances among the window's direct children by
 * object name or type before creating new ones.
 */
#include "utils/widgets.h"

#include <algorithm>

#include <QEvent>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QProxyStyle>
#include <QPainter>
#include <QTextLayout>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "utils/theme.h"

// ---- IconLabel ----------------------------------------------------------------------------------

void restyle(QWidget* widget, const QString& styleSheet) {
    // Setting a style sheet re-polishes the widget, so an unchanged sheet is skipped; this matters
    // for calls that repeat often.
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

void refont(QWidget* widget, const QFont& font) {
    // The resolve mask is compared too, so a font with equal values but different explicitly set
    // properties is still assigned.
    if (widget->font() != font || widget->font().resolveMask() != font.resolveMask())
        widget->setFont(font);
}

namespace {

// Icon glyphs are private-use characters that mean nothing read aloud: assistive technology
// does not see them (the control around them carries the name).
class HiddenFromAssistiveTech : public QAccessibleWidget {
public:
    // The empty text, NoRole and the invisible state together keep assistive technology from
    // announcing the glyph.
    explicit HiddenFromAssistiveTech(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

QAccessibleInterface* iconLabelAccessible(const QString& key, QObject* object) {
    // Only IconLabel instances get the hidden interface; returning null for any other key lets Qt
    // use its default.
    if (key == QLatin1String("IconLabel") && object && object->isWidgetType())
        return new HiddenFromAssistiveTech(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installAccessibility() {
    // Guarded so the factory is registered only once per process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(iconLabelAccessible);
}

namespace {
// Turns the automatic text format of a label into plain text when the label is first polished;
// a label that set its format itself keeps it.
class PlainTextLabelStyle final : public QProxyStyle {
public:
    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // Only AutoText is changed, so markup in such a label shows as literal characters unless
        // the label asks for rich text itself.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
    }
};
} // namespace

void installPlainTextLabels(QApplication& app) {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // QApplication takes ownership of the style object.
    app.setStyle(new PlainTextLabelStyle);
}

IconLabel::IconLabel(const QString& glyph, int size, const QColor& color, QWidget* parent) : QLabel(glyph, parent) {
    setFont(theme::iconFont(size));
    setAlignment(Qt::AlignCenter);
    setFixedSize(size + 2, size + 2);
    // Clicks pass through the glyph to the widget underneath, such as the button that contains it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setColor(color);
}

void IconLabel::setGlyph(const QString& glyph, const QColor& color) {
    setText(glyph);
    setColor(color);
}

void IconLabel::setColor(const QColor& color) {
    // The colour lives in the style sheet; restyle skips it when nothing changed.
    restyle(this, QStringLiteral("color: %1; background: transparent;").arg(theme::css(color)));
}

// ---- ElidedLabel, LayoutButton -----------------------------------------------------------------

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    // Identical non-empty text returns early; empty text always runs through, so tooltip and
    // elision are set even then.
    if (text == _full && !text.isEmpty())
        return;
    _full = text;
    setAccessibleName(text);
    // The size hint is the width of the full text, so the layout must ask for it again.
    updateGeometry();
    _elide();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(_full) + m.left() + m.right() + 2 * margin() + 1,
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    // The label can shrink to about the width of "Mm…", but never below its own full-text width; a
    // two-letter text narrower than "Mm…" keeps its own width.
    return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(QStringLiteral("Mm…")) + m.left() + m.right()),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        _elide();
    }
}

void ElidedLabel::_elide() {
    // Contents width minus the QLabel margin on both sides; a negative result is clamped to 0
    // below.
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, room));
    if (shown != text())
        QLabel::setText(shown);
    // The tooltip carries the full text only while the shown text is cut.
    setToolTip(shown == _full ? QString() : _full);
}

LayoutButton::LayoutButton(QWidget* parent) : QPushButton(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize LayoutButton::sizeHint() const {
    // With a layout inside, the button takes the size of its children but never less than its set
    // minimum size; without a layout it sizes like a QPushButton.
    return layout() ? layout()->sizeHint().expandedTo(minimumSize()) : QPushButton::sizeHint();
}

QSize LayoutButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
}

// ---- Button -------------------------------------------------------------------------------------

Button::Button(const QString& text, const QString& glyph, Style style, const QColor& color, QWidget* parent)
    : QPushButton(parent), _style(style), _color(color) {
    // The object name is the initial label, so lookups by name such as clickFirstAvailable find
    // it; setLabel changes the text but not this name.
    setObjectName(text);
    setAccessibleName(text); // the label sits in a child widget, not in the button's own text
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Stretches on both sides centre the icon and the text.
    row->addStretch();
    if (!glyph.isEmpty()) {
        _icon = new IconLabel(glyph, 18, Qt::white, this);
        row->addWidget(_icon);
    }
    _text = new QLabel(text, this);
    // Clicks on the text fall through to the button.
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    _text->setFont(theme::font(11, QFont::Medium));
    row->addWidget(_text);
    row->addStretch();
    _restyle();
}

void Button::setLabel(const QString& text) {
    _text->setText(text);
    setAccessibleName(text);
    _restyle();
}
QString Button::label() const { return _text->text(); }

void Button::setColor(const QColor& color) {
    _color = color;
    _restyle();
}

void Button::setTextPointSize(double pt) {
    QFont f = _text->font();
    f.setPointSizeF(pt);
    _text->setFont(f);
    _restyle();
}

void Button::setPadding(int vertical, int horizontal) {
    _vPad = vertical;
    _hPad = horizontal;
    _restyle();
}

void Button::setDisabledOpacity(double opacity) {
    _disabledOpacity = opacity;
    _restyle();
}

void Button::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        _applyEnabled();
}

void Button::_restyle() {
    // Both looks, enabled and disabled, are in the style sheets, so enabling or disabling
    // (which happens on every buzz) sets no style sheet at all.
    const QColor off = _disabledOpacity < 0 ? QColor(0xFFBDBDBD) : _color;
    QColor fg;
    QColor fgOff;
    QString sheet;
    switch (_style) {
    case Style::Filled:
        fg = fgOff = Qt::white;
        sheet = QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }"
                               "QPushButton:hover { background: %2; }"
                               "QPushButton:disabled { background: %3; }")
                    .arg(theme::css(_color), theme::css(_color.darker(110)), theme::css(off));
        break;
    case Style::Outlined:
        fg = _color;
        fgOff = off;
        sheet = QStringLiteral("QPushButton { background: white; border: 1.5px solid %1; border-radius: 10px; }"
                               "QPushButton:hover { background: %2; }"
                               "QPushButton:disabled { border-color: %3; }")
                    .arg(theme::css(_color), theme::css(theme::withAlpha(_color, 0.06)), theme::css(off));
        break;
    case Style::Text:
        fg = _color;
        fgOff = off;
        sheet = QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; }"
                               "QPushButton:hover { background: %1; }")
                    .arg(theme::css(theme::withAlpha(_color, 0.10)));
        break;
    }
    restyle(this, sheet);
    // One sheet serves both label and icon. fgOff applies through the :disabled state, which the
    // children take from the disabled button.
    const QString label = QStringLiteral("QLabel { color: %1; background: transparent; }"
                                         "QLabel:disabled { color: %2; }");
    restyle(_text, label.arg(theme::css(fg), theme::css(fgOff)));
    if (_icon)
        restyle(_icon, label.arg(theme::css(fg), theme::css(fgOff)));
    const QFontMetrics fm(_text->font());
    // Minimum size comes from the font metrics. For example, a font 20 px high with _vPad 8 gives
    // at least 36 px. The 26 px for an icon is the 18 px glyph plus the 8 px spacing.
    setMinimumHeight(fm.height() + 2 * _vPad);
    setMinimumWidth(fm.horizontalAdvance(_text->text()) + (_icon ? 26 : 0) + 2 * _hPad);
    _applyEnabled();
}

void Button::_applyEnabled() {
    // The grey disabled style needs no opacity effect.
    if (_disabledOpacity < 0)
        return;
    // An existing opacity effect is reused; an effect of another type set on the button is
    // replaced.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(isEnabled() ? 1.0 : _disabledOpacity);
}

// ---- IconButton ---------------------------------------------------------------------------------

IconButton::IconButton(const QString& glyph, int size, const QColor& color, const QString& tooltip, QWidget* parent)
    : QPushButton(parent), _icon(new IconLabel(glyph, size, color, this)) {
    setToolTip(tooltip);
    setAccessibleName(tooltip); // an icon alone says nothing: the tooltip is its name
    setCursor(Qt::PointingHandCursor);
    // 16 px larger than the glyph leaves 8 px around it; the radius of half the side makes the
    // hover background a circle.
    setFixedSize(size + 16, size + 16);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_icon, 0, Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: %1px; }"
                                 "QPushButton:hover { background: rgba(128,128,128,40); }")
                      .arg((size + 16) / 2));
}

void IconButton::setGlyph(const QString& glyph, const QColor& color) { _icon->setGlyph(glyph, color); }

// ---- AppBar -------------------------------------------------------------------------------------

AppBar::AppBar(QWidget* parent) : QWidget(parent), _layout(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(56);
    _layout->setContentsMargins(12, 0, 8, 0);
    _layout->setSpacing(4);
    // This stretch separates the leading and title widgets from the actions. _actionsAt counts the
    // widgets before it, so titles are inserted to its left and actions are appended after it.
    _layout->addStretch(1);
}

void AppBar::setLeading(QWidget* widget) {
    _layout->insertWidget(0, widget);
    // A leading widget goes to index 0, so the title insertion point moves one place to the right.
    ++_actionsAt;
}

void AppBar::setTitleWidget(QWidget* widget) {
    _layout->insertWidget(_actionsAt, widget);
    ++_actionsAt;
}

void AppBar::setTitle(const QString& text) {
    // Each call inserts another label; it does not replace an earlier title.
    auto* label = new ElidedLabel(this);
    label->setFullText(text);
    label->setObjectName(QStringLiteral("appBarTitle"));
    label->setFont(theme::font(15, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: white;"));
    setTitleWidget(label);
}

void AppBar::addAction(QWidget* widget) { _layout->addWidget(widget); }

QLabel* AppBar::logo(int height, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    const QPixmap pixmap(QStringLiteral(":/assets/images/logo.png"));
    const qreal dpr = label->devicePixelRatioF();
    // Scaled to physical pixels and tagged with the ratio, so the logo is sharp on high-density
    // screens while it is laid out `height` logical pixels tall.
    QPixmap scaled = pixmap.scaledToHeight(qRound(height * dpr), Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    label->setPixmap(scaled);
    label->setFixedHeight(height);
    return label;
}

void AppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kPrimary);
}

// ---- Card, ColorDot -----------------------------------------------------------------------------

Card::Card(QWidget* parent, int radius) : QWidget(parent), _radius(radius) { setShadow(QColor(0, 0, 0, 40), 6); }

// Each call creates a new effect; setGraphicsEffect deletes the one installed before.
void Card::setShadow(const QColor& c, int blur) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(c);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
}

void Card::setClickable(bool on) {
    _clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Card::mouseReleaseEvent(QMouseEvent* event) {
    // Emits only when the release is inside the card, so pressing and dragging off it does not
    // count as a click.
    if (_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on the path, so insetting by half the border width keeps the whole
    // border inside the widget.
    const qreal inset = _borderWidth / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), _radius, _radius);
    p.fillPath(path, _background);
    if (_borderWidth > 0) {
        p.setPen(QPen(_border, _borderWidth));
        p.drawPath(path);
    }
}

ColorDot::ColorDot(const QColor& color, int diameter, QWidget* parent) : QWidget(parent), _color(color) {
    setFixedSize(diameter, diameter);
}

void ColorDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(rect());
}

// ---- MessageBar ---------------------------------------------------------------------------------

namespace MessageBar {

namespace {
class Bar : public QLabel {
public:
    Bar(QWidget* window, QWidget* screen, const QString& text, const QColor& color)
        : QLabel(text, window), _window(window), _screen(screen) {
        setObjectName(QStringLiteral("messageBar"));
        // It floats over the bottom buttons ("Spiel starten", the floating buttons): a click
        // there while a message shows must still reach them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setWordWrap(true);
        setFont(theme::font(11, QFont::Medium));
        setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; padding: 12px 18px; }")
                          .arg(theme::css(color)));
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setColor(QColor(0, 0, 0, 70));
        setGraphicsEffect(shadow);
        // Watching the window lets the bar move on resize; watching the screen lets it go away
        // when the screen hides or is destroyed.
        window->installEventFilter(this);
        if (screen)
            screen->installEventFilter(this);
        place();
        show();
        raise();
    }
    void place() {
        // At most 640 px wide, otherwise 16 px from each side. For example, a 500 px window gives
        // a 468 px bar at x = 16.
        const int width = std::min(640, _window->width() - 32);
        setFixedWidth(width);
        // adjustSize after fixing the width lets the word wrap decide the height.
        adjustSize();
        move((_window->width() - width) / 2, _window->height() - height() - 16);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Resize)
            place();
        if (watched == _screen && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy))
            deleteLater();
        return false;
    }

private:
    QWidget* _window;
    QPointer<QWidget> _screen;
};
} // namespace

void show(QWidget* screen, Clock& clock, const QString& text, const QColor& color, int durationMs) {
    // Messages for a missing or hidden screen are dropped.
    if (!screen || !screen->isVisible())
        return;
    QWidget* window = screen->window();
    // One bar per window: the previous one is deleted at once, before the new one appears.
    if (QLabel* old = current(window))
        delete old;
    auto* bar = new Bar(window, screen, text, color);
    // The bar removes itself after durationMs through the clock, or earlier when its screen hides.
    clock.singleShot(durationMs, bar, [bar] { bar->deleteLater(); });
}

QLabel* current(QWidget* window) {
    // Looks only at direct children, matching the bar being parented to the window with this
    // object name.
    return window ? window->findChild<QLabel*>(QStringLiteral("messageBar"), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace MessageBar

// ---- Dialog ---------------------------------------------------------------------------------------

Dialog::Dialog(QWidget* parent, const QString& objectName, const QString& title) : QDialog(parent) {
    setObjectName(objectName);
    // An empty title falls back to a fixed window title, and the title label inside the dialog
    // stays hidden.
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pultara") : title);
    setModal(true);
    // The dialog deletes itself when closed, so callers do not own it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 16);
    outer->setSpacing(14);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _title->setFont(theme::font(15, QFont::Bold));
    _title->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    _title->setVisible(!title.isEmpty());
    outer->addWidget(_title);
    _content = new QVBoxLayout;
    _content->setSpacing(10);
    outer->addLayout(_content);
    _buttons = new QHBoxLayout;
    _buttons->setSpacing(8);
    _buttons->addStretch();
    outer->addLayout(_buttons);
    setMinimumWidth(340);
}

void Dialog::reject() {
    // Escape and closing the window both go through reject, so a dialog that is not dismissible
    // ignores them.
    if (_dismissible)
        QDialog::reject();
}

Button* Dialog::addButton(const QString& text, Button::Style style, const QColor& color, std::function<void()> onClick,
                          bool closes, const QString& glyph) {
    auto* button = new Button(text, glyph, style, color, this);
    button->setPadding(8, 14);
    _buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, closes, onClick = std::move(onClick)] {
        if (closes) {
            // The dialog goes first; the action may replace the screen that opened it (and
            // with it this dialog).
            QPointer<Dialog> self(this);
            // Hidden, not closed, before the action runs, so the dialog is still alive during
            // onClick.
            hide();
            if (onClick)
                onClick();
            // The QPointer shows whether the action destroyed the dialog; otherwise close()
            // triggers the delete-on-close.
            if (self)
                close();
        } else if (onClick) {
            onClick();
        }
    });
    return button;
}

Dialog* confirmDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                      const QString& harmless, const QString& destructive, std::function<void()> onConfirm) {
    auto* dialog = new Dialog(parent, objectName, title);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, dialog);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: #424242;"));
        dialog->content()->addWidget(label);
    }
    // The harmless button has no action and only closes; onConfirm runs after the dialog is
    // hidden.
    dialog->addButton(harmless, Button::Style::Text, theme::kPrimary, {});
    dialog->addButton(destructive, Button::Style::Filled, QColor(0xFFF44336), std::move(onConfirm));
    // open() shows the dialog window-modal and returns at once; the returned pointer becomes
    // invalid once the dialog closes.
    dialog->open();
    return dialog;
}

// ---- OverlayLayer ---------------------------------------------------------------------------------

OverlayLayer::OverlayLayer(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("overlayLayer"));
    // All mouse input passes through the layer, and it paints no background of its own, so the
    // window stays visible beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    show();
    raise();
}

OverlayLayer* OverlayLayer::of(QWidget* anyWidgetInWindow) {
    QWidget* window = anyWidgetInWindow->window();
    // One layer per window: an existing layer is reused and raised above widgets added since.
    if (auto* existing = window->findChild<OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->raise();
        return existing;
    }
    return new OverlayLayer(window);
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

// ---- pictures -------------------------------------------------------------------------------------

ImageView::ImageView(QPixmap pixmap, bool cover, QWidget* parent) : QWidget(parent), _pixmap(std::move(pixmap)), _cover(cover) {}

QSize ImageView::sizeHint() const {
    // A size based on the picture's proportions is given only when the height is fixed (minimum
    // equals maximum).
    const int fixedHeight = minimumHeight() == maximumHeight() ? maximumHeight() : 0;
    if (_pixmap.isNull() || fixedHeight <= 0 || _pixmap.height() <= 0)
        return QWidget::sizeHint();
    // For example, an 800×400 pixmap at a fixed height of 60 gives a width of 120, which is then
    // clamped to between 1 and 180. qint64 keeps the product from overflowing.
    const qint64 width = qint64(_pixmap.width()) * fixedHeight / _pixmap.height();
    return {int(std::clamp<qint64>(width, 1, 3 * qint64(fixedHeight))), fixedHeight};
}

void ImageView::paintEvent(QPaintEvent*) {
    if (_pixmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover mode fills the widget and the clip crops the overflow; otherwise the picture fits
    // inside. It is centred either way.
    const QSize scaled = _pixmap.size().scaled(size(), _cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.setClipRect(rect());
    p.drawPixmap(target, _pixmap);
}

QWidget* _imagePlaceholder(int width, int height, QWidget* parent) {
    auto* box = new Card(parent, 8);
    box->setObjectName(QStringLiteral("imagePlaceholder"));
    // Removes the shadow a Card installs by default.
    box->setGraphicsEffect(nullptr);
    box->setBackground(QColor(0xFFF5F5F5));
    box->setBorder(QColor(0xFFBDBDBD), 1);
    if (width > 0)
        box->setFixedWidth(width);
    if (height > 0)
        box->setFixedHeight(height);
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(new IconLabel(theme::icon::hideImage, 32, theme::kGrey, box), 0, Qt::AlignCenter);
    for (const char* line : {"Bilder nicht verfügbar", "in der Web-Demo"}) {
        auto* label = new QLabel(QString::fromUtf8(line), box);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
        column->addWidget(label);
    }
    return box;
}

QWidget* imageFromPath(const QString& path, bool cover, int height, int width, QWidget* parent) {
    QWidget* widget = nullptr;
    // "asset:" paths map to Qt resources, e.g. "asset:images/a.png" becomes ":/images/a.png". A
    // missing asset gives a placeholder box.
    if (path.startsWith(QLatin1String("asset:"))) {
        const QPixmap pixmap(QStringLiteral(":/") + path.mid(6));
        if (pixmap.isNull())
            return _imagePlaceholder(width, height, parent);
        widget = new ImageView(pixmap, cover, parent);
    } else {
        const QPixmap pixmap(path);
        // An ordinary path that fails to load returns nullptr rather than a placeholder, so
        // callers must check the result.
        if (pixmap.isNull())
            return nullptr;
        widget = new ImageView(pixmap, cover, parent);
    }
    if (width > 0)
        widget->setFixedWidth(width);
    if (height > 0)
        widget->setFixedHeight(height);
    return widget;
}

namespace {
// Waits for the window's next repaint and runs its callback right after it.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, QObject* context, std::function<void()> fn)
        : QObject(window), _context(context), _fn(std::move(fn)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && !_fired) {
            // Fires only once, even if more update requests arrive before the queued call runs.
            _fired = true;
            // Queued: the repaint this event starts comes first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The callback is skipped if its context object was destroyed; the watch
                    // deletes itself either way.
                    if (_context)
                        _fn();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QObject> _context;
    std::function<void()> _fn;
    bool _fired = false;
};
} // namespace

void afterFrame(QObject* context, std::function<void()> fn) {
    auto* widget = qobject_cast<QWidget*>(context);
    // Without a visible widget no frame will come, so the callback is queued to run in a later
    // event loop pass instead.
    if (!widget || !widget->isVisible()) {
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
        return;
    }
    new FrameWatch(widget->window(), context, std::move(fn));
    // Requesting an update makes an UpdateRequest reach the window's filter.
    widget->update(); // there is a next frame
}

// ---- Switch, Chip ---------------------------------------------------------------------------------

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QColor base = on ? theme::kPrimary : QColor(0xFF9E9E9E);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(base, on ? 0.4 : 0.3));
    // The track is inset 4 px horizontally and 6 px vertically. The knob's diameter is the height
    // minus 4, and it sits 2 px from the left edge when off and from the right edge when on.
    p.drawRoundedRect(QRectF(4, 6, width() - 8, height() - 12), 7, 7);
    p.setBrush(on ? theme::kPrimary : QColor(0xFFF5F5F5));
    if (!on)
        p.setPen(QPen(QColor(0xFFBDBDBD), 1));
    const double d = height() - 4;
    p.drawEllipse(QRectF(on ? width() - d - 2 : 2, 2, d, d));
}

Chip::Chip(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // The object name is the text, so the chip can be found by its label.
    setObjectName(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    _restyle();
    connect(this, &QPushButton::toggled, this, [this] { _restyle(); });
}

void Chip::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        _restyle();
}

void Chip::_restyle() {
    setStyleSheet(isChecked()
                      ? QStringLiteral("QPushButton { background: #2B3A8A; color: white; border: 1px solid #2B3A8A; border-radius: 16px; padding: 6px 14px; }")
                      : QStringLiteral("QPushButton { background: white; color: #1A1A2E; border: 1px solid #E0E0E0; border-radius: 16px; padding: 6px 14px; }"
                                       "QPushButton:hover { border-color: #2B3A8A; }"));
}

// ---- ClampedLabel -------------------------------------------------------------------------------------

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent, Qt::Alignment alignment)
    : QWidget(parent), _text(text), _maxLines(maxLines), _alignment(alignment) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(text);
}

QStringList ClampedLabel::_lines(int width) const {
    QStringList lines;
    if (width <= 0 || _text.isEmpty())
        return lines;
    QTextLayout layout(_text, font());
    QTextOption option;
    // Breaks at word boundaries, and inside a word only when the word alone is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The line at index _maxLines − 1 takes all the remaining text. For example, with
        // _maxLines 2 the second line holds the rest, elided to the width. With _maxLines of 0 or
        // less this never matches and every line is kept.
        if (lines.size() == _maxLines - 1) {
            // The last line takes the rest of the text, cut to the width.
            const QString rest = _text.mid(line.textStart()).simplified();
            lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // trimmed drops the spaces at the point where the line broke.
        lines << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void ClampedLabel::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList ClampedLabel::shownLines() const { return _lines(width()); }

int ClampedLabel::heightForWidth(int width) const {
    // At least one line height, even for empty text or no width.
    const auto n = std::max<qsizetype>(1, _lines(width).size());
    return int(n) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const {
    // The preferred width is the text width, capped at 400. The height is computed for the current
    // width, but for at least 200 px.
    return {std::min(fontMetrics().horizontalAdvance(_text), 400), heightForWidth(std::max(width(), 200))};
}

QSize ClampedLabel::minimumSizeHint() const { return {40, fontMetrics().lineSpacing()}; }

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString& line : _lines(width())) {
        p.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignVCenter | _alignment, line);
        y += fontMetrics().lineSpacing();
    }
}

void ClampedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes the line metrics and with them the wrapping, so the size hints are
    // recomputed.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
