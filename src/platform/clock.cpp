#include "platform/clock.h"

#include <unordered_map>

#include <QTimer>

struct RealClock::Impl {
    TimerId nextId = 1;
    std::unordered_map<TimerId, QPointer<QTimer>> timers;
};

RealClock::RealClock() : _impl(std::make_unique<Impl>()) {}

RealClock::~RealClock() {
    for (auto& [id, timer] : _impl->timers) {
        if (timer)
            delete timer.data();
    }
}

qint64 RealClock::msSinceEpoch() const { return QDateTime::currentMSecsSinceEpoch(); }

Clock::TimerId RealClock::schedule(int ms, bool repeating, QObject* context, Callback callback) {
    const TimerId id = _impl->nextId++;
    auto* timer = new QTimer();
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(0, ms));
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, repeating, hasContext, guard, callback] {
        if (hasContext && !guard) {
            cancel(id);
            return;
        }
        if (!repeating) {
            _impl->timers.erase(id);
            timer->deleteLater();
        }
        callback();
    });
    _impl->timers.emplace(id, timer);
    timer->start();
    return id;
}

void RealClock::cancel(TimerId id) {
    auto it = _impl->timers.find(id);
    if (it == _impl->timers.end())
        return;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    _impl->timers.erase(it);
}
