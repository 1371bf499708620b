#include "platform/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include "platform/timer_queue.h"

// All timers of the program share one Qt timer armed for the earliest due entry. A buzz-in
// schedules hundreds of short repeats at once; keeping them in one ordered queue instead of
// one QTimer object each keeps that cheap.
struct RealClock::Impl {
    QTimer timer;
    QElapsedTimer monotonic;
    TimerQueue queue;

    void rearm() {
        const std::optional<qint64> due = queue.nextDue();
        if (!due) {
            timer.stop();
            return;
        }
        timer.start(static_cast<int>(std::clamp<qint64>(*due - monotonic.elapsed(), 0, 24 * 3600 * 1000)));
    }

    void fireDue() {
        while (const std::optional<Callback> callback = queue.takeDue(monotonic.elapsed()))
            (*callback)();
        rearm();
    }
};

RealClock::RealClock() : _impl(std::make_unique<Impl>()) {
    _impl->monotonic.start();
    _impl->timer.setSingleShot(true);
    _impl->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_impl->timer, &QTimer::timeout, [impl = _impl.get()] { impl->fireDue(); });
}

RealClock::~RealClock() = default;

qint64 RealClock::msSinceEpoch() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 RealClock::monotonicMicros() const { return _impl->monotonic.nsecsElapsed() / 1000; }

Clock::TimerId RealClock::schedule(int ms, bool repeating, QObject* context, Callback callback) {
    const std::optional<qint64> before = _impl->queue.nextDue();
    const TimerId id = _impl->queue.schedule(_impl->monotonic.elapsed(), ms, repeating, context, std::move(callback));
    if (!before || *_impl->queue.nextDue() < *before)
        _impl->rearm();
    return id;
}

void RealClock::cancel(TimerId id) { _impl->queue.cancel(id); }
