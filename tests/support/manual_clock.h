#pragma once

#include <chrono>

#include "platform/clock.h"
#include "platform/timer_queue.h"

// A clock that only moves when a test says so. advance() fires every due one-shot and
// periodic timer in time order (equal due times in scheduling order), resumes coroutines
// sleeping on it, and delivers queued events between firings, so that timing rules can be
// checked to the millisecond without waiting.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'767'225'600'000); // 2026-01-01 00:00 UTC
    Q_DISABLE_COPY_MOVE(ManualClock)

    qint64 msSinceEpoch() const override { return _now; }
    void cancel(TimerId id) override;

    void advance(qint64 ms);
    void advance(std::chrono::milliseconds ms) { advance(static_cast<qint64>(ms.count())); }
    // Delivers queued signals and posted events without moving time.
    static void deliverQueued();

    int pendingTimers() const { return _timers.size(); }

protected:
    TimerId schedule(int ms, bool repeating, QObject* context, Callback callback) override;

private:
    qint64 _now;
    TimerQueue _timers;
};
