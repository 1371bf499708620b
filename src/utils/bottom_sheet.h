#pragma once

#include <QWidget>

class QVBoxLayout;

// A sheet that slides up over the window: a dimmed backdrop and a white panel with a drag
// handle, resizable between `minFraction` and `maxFraction` of the window height. Escape asks
// to dismiss it; the owner decides what that means.
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* window, double fraction = 0.92, double minFraction = 0.5, double maxFraction = 0.97);

    QWidget* panel() const { return _panel; }
    QVBoxLayout* panelLayout() const { return _layout; }
    double fraction() const { return _fraction; }
    void setFraction(double fraction);

signals:
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _place();

    double _fraction;
    double _min;
    double _max;
    QWidget* _panel;
    QVBoxLayout* _layout;
    QWidget* _handle;
    double _dragStartY = 0;
    double _dragStartFraction = 0;
};
