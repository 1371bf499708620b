#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QObject;

// The one source of "now" and of timers for everything above the platform layer.
// Production uses RealClock (Qt timers); tests use ManualClock and move time by hand.
class Clock {
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    virtual ~Clock() = default;

    virtual qint64 msSinceEpoch() const = 0;
    // A steady count of microseconds for measuring gaps (buzz order, reaction times); its
    // origin means nothing. The manual clock counts its own milliseconds.
    virtual qint64 monotonicMicros() const { return msSinceEpoch() * 1000; }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(msSinceEpoch()); }

    // Runs `callback` once after `ms`. When `context` is given and destroyed first, the
    // callback is dropped. The returned id may be passed to cancel().
    TimerId singleShot(int ms, QObject* context, Callback callback) {
        return schedule(ms, false, context, std::move(callback));
    }
    // Runs `callback` every `ms` until cancelled (or until `context` is destroyed).
    TimerId startPeriodic(int ms, QObject* context, Callback callback) {
        return schedule(ms, true, context, std::move(callback));
    }
    virtual void cancel(TimerId id) = 0;

    // co_await clock.sleep(ms) — resumes the awaiting coroutine on the UI thread after `ms`.
    // With a context, a coroutine whose context was destroyed meanwhile is never resumed,
    // so it cannot touch a dead object.
    auto sleep(int ms, QObject* context = nullptr) {
        struct Awaiter {
            Clock* clock;
            int ms;
            QObject* context;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) {
                clock->schedule(ms, false, context, [handle] { handle.resume(); });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this, ms, context};
    }

protected:
    virtual TimerId schedule(int ms, bool repeating, QObject* context, Callback callback) = 0;
};

// Qt-timer backed clock for the running program.
class RealClock final : public Clock {
public:
    RealClock();
    ~RealClock() override;
    Q_DISABLE_COPY_MOVE(RealClock)

    qint64 msSinceEpoch() const override;
    qint64 monotonicMicros() const override;
    void cancel(TimerId id) override;

protected:
    TimerId schedule(int ms, bool repeating, QObject* context, Callback callback) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
