/*
 * Declares a fixed-size widget that paints a rotating arc. Its show and hide events start and stop
 * the animation, so a hidden spinner schedules no repaints.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small indeterminate progress ring.
class Spinner : public QWidget {
    Q_OBJECT
public:
    Spinner(int size, const QColor& color, int lineWidth = 2, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor _color;
    int _lineWidth;
    // Current rotation in degrees, from 0 to 360, written by the animation.
    int _angle = 0;
    QVariantAnimation* _animation;
};
