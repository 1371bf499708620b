/*
 * Draws a 270-degree arc that an endlessly looping animation turns through 360 degrees every 900
 * ms. Each animation step stores the angle and schedules a repaint. The animation runs only
 * between show and hide events.
 */
#include "utils/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

Spinner::Spinner(int size, const QColor& color, int lineWidth, QWidget* parent)
    : QWidget(parent), _color(color), _lineWidth(lineWidth), _animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    _animation->setStartValue(0);
    _animation->setEndValue(360);
    _animation->setDuration(900);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _angle = v.toInt();
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { _animation->start(); }
void Spinner::hideEvent(QHideEvent*) { _animation->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Insetting by the full line width keeps the round caps inside the widget.
    const QRectF r = QRectF(rect()).adjusted(_lineWidth, _lineWidth, -_lineWidth, -_lineWidth);
    // Qt arc angles are in sixteenths of a degree; negating the angle makes the arc turn clockwise
    // as the value grows.
    p.drawArc(r, -_angle * 16, 270 * 16);
}
