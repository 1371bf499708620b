#pragma once

#include <functional>
#include <random>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

class QVariantAnimation;

struct FireworkParticle {
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    double life = 1.0;
    double decay = 0.02;
    double size = 3.0;
    QColor color;

    // One step per redraw: move by the old velocity, then gravity, drag and ageing.
    void step();
};

// The buzz-in firework: 55 particles in four shades of a team colour burst from a point and
// fall for two seconds. It covers its parent (the overlay layer) and lets the pointer through.
class FireworkOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kParticleCount = 55;
    static constexpr int kDurationMs = 2000;

    FireworkOverlay(QWidget* overlay, QPointF origin, QColor color, std::function<void()> onComplete);
    ~FireworkOverlay() override;

    const QList<FireworkParticle>& particles() const { return _particles; }
    static QList<QColor> colorsFor(const QColor& base);
    static QList<FireworkParticle> spawn(QPointF origin, const QColor& base, std::mt19937& random);
    // Advances every live particle one step and paints them.
    static void paintParticles(QPainter& painter, QList<FireworkParticle>& particles);
    // The area the live particles take up now, with room for their trails and next step.
    QRect particleBounds() const;

signals:
    // The two seconds are over.
    void finished();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _repaintParticles();

    QList<FireworkParticle> _particles;
    QVariantAnimation* _clock;
    QRect _painted;
};

// Launches a firework at `windowPoint` on the window's overlay layer; the returned widget
// removes itself after two seconds (or when deleted by whoever launched it).
FireworkOverlay* launchFirework(QWidget* anyWidgetInWindow, QPointF windowPoint, QColor color);
