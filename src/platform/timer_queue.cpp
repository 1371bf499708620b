/*
 * Keeps pending timers in two structures that stay in step: an id-keyed map of entries (interval,
 * callback, optional context) and an ordered set of (due, order, id) keys, so the set's first
 * element is always the earliest timer. schedule inserts into both, cancel removes from both using
 * the entry's stored due and order, and takeDue pops from the front of the set. On the way takeDue
 * discards entries that are gone or whose context has died, and it re-inserts repeating timers
 * under a new key.
 */
#include "platform/timer_queue.h"

TimerQueue::TimerId TimerQueue::schedule(qint64 now, int ms, bool repeating, QObject* context, Callback callback) {
    const TimerId id = _nextId++;
    Entry entry;
    // Repeating timers get at least 1 ms, so each reschedule moves their due time forward; a
    // one-shot may be 0 and is then due at the `now` it was scheduled with.
    entry.interval = repeating ? std::max(1, ms) : std::max(0, ms);
    entry.due = now + entry.interval;
    // The increasing order number breaks ties, so timers with equal due times fire in the order
    // they were scheduled.
    entry.order = _nextOrder++;
    entry.repeating = repeating;
    entry.hasContext = context != nullptr;
    entry.context = context;
    entry.callback = std::move(callback);
    _queue.emplace(entry.due, entry.order, id);
    _entries.emplace(id, std::move(entry));
    return id;
}

void TimerQueue::cancel(TimerId id) {
    const auto it = _entries.find(id);
    if (it == _entries.end())
        return;
    // Erasing by the exact key works because an entry's due and order are only ever changed
    // together with its key in the set.
    _queue.erase({it->second.due, it->second.order, id});
    _entries.erase(it);
}

std::optional<qint64> TimerQueue::nextDue() const {
    if (_queue.empty())
        return std::nullopt;
    return std::get<0>(*_queue.begin());
}

std::optional<TimerQueue::Callback> TimerQueue::takeDue(qint64 now) {
    while (!_queue.empty() && std::get<0>(*_queue.begin()) <= now) {
        const TimerId id = std::get<2>(*_queue.begin());
        _queue.erase(_queue.begin());
        const auto it = _entries.find(id);
        if (it == _entries.end())
            continue;
        Entry& entry = it->second;
        // A timer that had a context which has since been destroyed is dropped without firing; a
        // timer scheduled without a context is never dropped this way.
        if (entry.hasContext && !entry.context) {
            _entries.erase(it);
            continue;
        }
        if (entry.repeating) {
            entry.due += entry.interval;
            entry.order = _nextOrder++;
            _queue.emplace(entry.due, entry.order, id);
            return entry.callback; // a copy: the entry may be cancelled from inside the callback
        }
        Callback callback = std::move(entry.callback);
        _entries.erase(it);
        return callback;
    }
    return std::nullopt;
}
