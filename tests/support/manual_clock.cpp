/*
 * Implements the test clock: timers sit in a TimerQueue measured against the fake time, and
 * advance() steps time from one due timer to the next, firing each one and flushing posted events
 * after it.
 */
#include "manual_clock.h"

#include <QCoreApplication>

ManualClock::ManualClock(qint64 startMs) : _now(startMs) {}

Clock::TimerId ManualClock::schedule(int ms, bool repeating, QObject* context, Callback callback) {
    return _timers.schedule(_now, ms, repeating, context, std::move(callback));
}

void ManualClock::cancel(TimerId id) { _timers.cancel(id); }

void ManualClock::deliverQueued() { QCoreApplication::sendPostedEvents(nullptr, 0); }

void ManualClock::advance(qint64 ms) {
    // Negative steps count as zero.
    const qint64 target = _now + std::max<qint64>(0, ms);
    deliverQueued();
    for (std::optional<qint64> due = _timers.nextDue(); due && *due <= target; due = _timers.nextDue()) {
        _now = *due;
        if (const std::optional<Callback> callback = _timers.takeDue(_now)) {
            (*callback)();
            deliverQueued();
        }
    }
    _now = target;
}
