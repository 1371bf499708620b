/*
 * A dimmed backdrop over the whole window, holding a white panel that is anchored to the bottom,
 * centred and at most 900 px wide, with its height a fraction of the window height. The sheet
 * filters the window's events so that it keeps covering the window and re-places the panel on each
 * resize. It also filters the drag handle's events, turning vertical drags into fraction changes
 * through setFraction, which clamps to the minimum and maximum before placing.
 */
#include "utils/bottom_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

BottomSheet::BottomSheet(QWidget* window, double fraction, double minFraction, double maxFraction)
    : QWidget(window), _fraction(fraction), _min(minFraction), _max(maxFraction) {
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("sheetPanel"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    _panel->setStyleSheet(QStringLiteral("#sheetPanel { background: #FFFFFF; border-top-left-radius: 18px; border-top-right-radius: 18px; }"));
    _layout = new QVBoxLayout(_panel);
    _layout->setContentsMargins(0, 6, 0, 0);
    _layout->setSpacing(0);
    _handle = new QWidget(_panel);
    _handle->setObjectName(QStringLiteral("sheetHandle"));
    _handle->setFixedHeight(18);
    _handle->setCursor(Qt::SizeVerCursor);
    // Handle presses and moves reach this sheet's eventFilter, not the handle itself.
    _handle->installEventFilter(this);
    auto* handleRow = new QHBoxLayout(_handle);
    handleRow->setContentsMargins(0, 4, 0, 4);
    auto* grip = new QWidget(_handle);
    grip->setFixedSize(40, 4);
    grip->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
    handleRow->addWidget(grip, 0, Qt::AlignCenter);
    _layout->addWidget(_handle);
    // Watch the window so a resize re-sizes the backdrop and panel.
    window->installEventFilter(this);
    setGeometry(window->rect());
    // Place the panel once now, because _place needs the geometry just set.
    _place();
}

void BottomSheet::setFraction(double fraction) {
    // With the defaults 0.5 and 0.97, a request of 1.2 becomes 0.97 and one of 0.3 becomes 0.5.
    _fraction = std::clamp(fraction, _min, _max);
    _place();
}

void BottomSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at alpha 80 of 255 dims the window behind the whole sheet; the panel paints itself on
    // top.
    p.fillRect(rect(), QColor(0, 0, 0, 80));
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    // parent() is the window given to the constructor.
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _place();
    }
    if (watched == _handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates, because the handle moves with the panel while it is dragged, so
            // its local coordinates would shift under the pointer.
            _dragStartY = static_cast<QMouseEvent*>(event)->globalPosition().y();
            _dragStartFraction = _fraction;
        } else if (event->type() == QEvent::MouseMove) {
            const double dy = static_cast<QMouseEvent*>(event)->globalPosition().y() - _dragStartY;
            // Dragging up gives a negative dy and a larger fraction: for a height of 800, moving
            // up 80 px from 0.6 gives 0.7. max(1, …) avoids dividing by zero.
            setFraction(_dragStartFraction - dy / std::max(1, height()));
        }
    }
    // The events are not consumed, so the handle and window still get them.
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        emit dismissRequested();
    else
        QWidget::keyPressEvent(event);
}

void BottomSheet::_place() {
    // For a 1200×800 window at 0.92, the panel is 736 high and 900 wide, placed at x = 150 and y =
    // 64.
    const int h = static_cast<int>(height() * _fraction);
    const int w = std::min(width(), 900);
    _panel->setGeometry((width() - w) / 2, height() - h, w, h);
}
