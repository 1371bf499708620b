#include "manual_clock.h"

#include <QCoreApplication>

ManualClock::ManualClock(qint64 startMs) : _now(startMs) {}

Clock::TimerId ManualClock::schedule(int ms, bool repeating, QObject* context, Callback callback) {
    const TimerId id = _nextId++;
    Entry entry;
    entry.interval = repeating ? std::max(1, ms) : std::max(0, ms);
    entry.due = _now + entry.interval;
    entry.order = _nextOrder++;
    entry.repeating = repeating;
    entry.hasContext = context != nullptr;
    entry.context = context;
    entry.callback = std::move(callback);
    _timers.emplace(id, std::move(entry));
    return id;
}

void ManualClock::cancel(TimerId id) { _timers.erase(id); }

void ManualClock::deliverQueued() { QCoreApplication::sendPostedEvents(nullptr, 0); }

void ManualClock::advance(qint64 ms) {
    const qint64 target = _now + std::max<qint64>(0, ms);
    deliverQueued();
    for (;;) {
        auto next = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it) {
            if (it->second.due > target)
                continue;
            if (next == _timers.end() || it->second.due < next->second.due
                || (it->second.due == next->second.due && it->second.order < next->second.order))
                next = it;
        }
        if (next == _timers.end())
            break;

        _now = next->second.due;
        Entry& entry = next->second;
        if (entry.hasContext && !entry.context) {
            _timers.erase(next);
            continue;
        }
        Callback callback;
        if (entry.repeating) {
            entry.due += entry.interval;
            entry.order = _nextOrder++;
            callback = entry.callback; // the entry may be cancelled from inside the callback
        } else {
            callback = std::move(entry.callback);
            _timers.erase(next);
        }
        callback();
        deliverQueued();
    }
    _now = target;
}
