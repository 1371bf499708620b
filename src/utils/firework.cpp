/*
 * Particle bursts drawn on a window's overlay layer. spawn spreads kParticleCount particles evenly
 * round a circle, with random jitter, speed, shade, size and decay. paintParticles advances each
 * live particle one step per paint, so the motion follows the paint rate. The constructor runs the
 * whole burst once on a copy to size the widget to everything it will reach, then moves the
 * particles into widget coordinates. A QVariantAnimation of kDurationMs then only asks for
 * repaints of the old and new particle bounds; when it ends it calls onComplete and emits
 * finished, which launchFirework connects to deleteLater.
 */
#include "utils/firework.h"

#include <cmath>

#include <QPainter>
#include <QVariantAnimation>

#include "utils/theme.h"
#include "utils/widgets.h"


void FireworkParticle::step() {
    x += vx;
    y += vy;
    // y grows downward, so 0.12 per step is gravity, and vx keeps 97% per step as drag. With decay
    // 0.02, life runs out after 50 steps.
    vy += 0.12;
    vx *= 0.97;
    life -= decay;
}

QList<QColor> FireworkOverlay::colorsFor(const QColor& base) {
    // Four shades, matching the index range 0 to 3 used in spawn: the team colour, white, a
    // half-white blend and a blend towards a fixed colour.
    return {base, QColor(Qt::white), theme::mix(base, Qt::white, 0.5), theme::mix(base, QColor(0xFFFFEB3B), 0.4)};
}

QList<FireworkParticle> FireworkOverlay::spawn(QPointF origin, const QColor& base, std::mt19937& random) {
    const QList<QColor> colors = colorsFor(base);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QList<FireworkParticle> out;
    for (int i = 0; i < kParticleCount; ++i) {
        const double jitter = unit(random) * 0.3;
        const double speed = 2.0 + unit(random) * 5.0;
        // std::min keeps the index at 3 at most, so it can never run past the four colours.
        const int colorIndex = std::min(3, static_cast<int>(unit(random) * 4));
        const double size = 2.0 + unit(random) * 2.5;
        // Decay from 0.016 to 0.030 gives lifetimes of about 34 to 63 steps.
        const double decay = 0.016 + unit(random) * 0.014;
        // Particle i sits at i/55 of a full turn, plus up to 0.3 rad of jitter.
        const double angle = double(i) / kParticleCount * 2 * M_PI + jitter;
        FireworkParticle p;
        p.x = origin.x();
        p.y = origin.y();
        p.vx = std::cos(angle) * speed;
        // Subtracting 1 gives every particle an upward push against the later gravity.
        p.vy = std::sin(angle) * speed - 1;
        p.life = 1.0;
        p.decay = decay;
        p.size = size;
        p.color = colors[colorIndex];
        out.append(p);
    }
    return out;
}

void FireworkOverlay::paintParticles(QPainter& painter, QList<FireworkParticle>& particles) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (FireworkParticle& p : particles) {
        // Dead particles are neither stepped nor drawn, and one that dies on this step is skipped.
        if (p.life <= 0)
            continue;
        p.step();
        if (p.life <= 0)
            continue;
        QColor head = p.color;
        head.setAlphaF(static_cast<float>(std::clamp(p.life, 0.0, 1.0)));
        painter.setBrush(head);
        // The head shrinks with life but never below 30%: size 4 at life 0.1 gives radius 1.2.
        const double r = p.size * std::clamp(p.life, 0.3, 1.0);
        painter.drawEllipse(QPointF(p.x, p.y), r, r);
        QColor trail = p.color;
        trail.setAlphaF(static_cast<float>(std::clamp(p.life * 0.4, 0.0, 1.0)));
        painter.setBrush(trail);
        // The trail sits 1.5 velocity steps behind the head, at half size and 40% of the head's
        // alpha.
        painter.drawEllipse(QPointF(p.x - 1.5 * p.vx, p.y - 1.5 * p.vy), p.size * 0.5, p.size * 0.5);
    }
}

FireworkOverlay::FireworkOverlay(QWidget* overlay, QPointF origin, QColor color, std::function<void()> onComplete)
    : QWidget(overlay), _clock(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("firework"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Seeded per burst, so no two look alike; spawn takes the engine as a parameter so that a
    // fixed seed can be supplied.
    std::mt19937 random(std::random_device{}());
    _particles = spawn(origin, color, random);
    // The widget covers only where the burst will ever be, not the whole window: showing it
    // then repaints that area, not everything beneath the overlay.
    QRect reach;
    QList<FireworkParticle> future = _particles;
    // The loop ends because every spawned particle loses at least 0.016 life per step.
    for (bool alive = true; alive;) {
        alive = false;
        for (FireworkParticle& p : future) {
            if (p.life <= 0)
                continue;
            const double r = p.size + 2 * (std::abs(p.vx) + std::abs(p.vy)) + 4;
            reach |= QRectF(p.x - r, p.y - r, 2 * r, 2 * r).toAlignedRect();
            p.step();
            alive = true;
        }
    }
    // Clipped to the overlay, so the widget never reaches past its parent.
    setGeometry(reach & overlay->rect());
    // After this shift, the particles and particleBounds are in widget coordinates.
    for (FireworkParticle& p : _particles) { // from the overlay's coordinates to the widget's
        p.x -= geometry().x();
        p.y -= geometry().y();
    }
    _clock->setDuration(kDurationMs);
    _clock->setStartValue(0.0);
    _clock->setEndValue(1.0);
    // A tick only schedules a repaint; paintEvent does the stepping.
    connect(_clock, &QVariantAnimation::valueChanged, this, [this] { _repaintParticles(); });
    connect(_clock, &QVariantAnimation::finished, this, [this, onComplete = std::move(onComplete)] {
        if (onComplete)
            onComplete();
        emit finished();
    });
    show();
    raise();
    _clock->start();
}

FireworkOverlay::~FireworkOverlay() { _clock->stop(); }

QRect FireworkOverlay::particleBounds() const {
    QRectF bounds;
    for (const FireworkParticle& p : _particles) {
        if (p.life <= 0)
            continue;
        // Where it is, where its trail is drawn, and where the next step takes it.
        const double reach = p.size + 2 * (std::abs(p.vx) + std::abs(p.vy)) + 4;
        bounds |= QRectF(p.x - reach, p.y - reach, 2 * reach, 2 * reach);
    }
    return bounds.toAlignedRect();
}

void FireworkOverlay::_repaintParticles() {
    // Only where particles were and are: a repaint of the whole window underneath at every
    // frame would keep the program busy for the whole two seconds.
    const QRect now = particleBounds();
    // Repainting the union clears where particles were and draws where they are now. _painted
    // starts empty.
    update(QRegion(_painted) | now);
    _painted = now;
}

void FireworkOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintParticles(painter, _particles);
}

FireworkOverlay* launchFirework(QWidget* anyWidgetInWindow, QPointF windowPoint, QColor color) {
    OverlayLayer* layer = OverlayLayer::of(anyWidgetInWindow);
    // No onComplete is passed: the caller learns of the end through finished.
    auto* firework = new FireworkOverlay(layer, windowPoint, color, {});
    QObject::connect(firework, &FireworkOverlay::finished, firework, &QObject::deleteLater);
    return firework;
}
