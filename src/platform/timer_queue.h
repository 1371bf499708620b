#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <QPointer>

// The timers of a clock in due order (equal due times in scheduling order). Both the real
// clock and the tests' manual clock keep their timers here; they differ only in what "now"
// is and when they ask for due timers.
class TimerQueue {
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    TimerId schedule(qint64 now, int ms, bool repeating, QObject* context, Callback callback);
    void cancel(TimerId id);
    // The earliest due time, if any timer is pending.
    std::optional<qint64> nextDue() const;
    // Takes the earliest timer due at or before `now`: a one-shot leaves the queue, a periodic
    // one is rescheduled. Timers whose context has gone are dropped on the way. Nothing when
    // none is due.
    std::optional<Callback> takeDue(qint64 now);
    int size() const { return static_cast<int>(_entries.size()); }

private:
    struct Entry {
        qint64 due = 0;
        quint64 order = 0;
        int interval = 0;
        bool repeating = false;
        bool hasContext = false;
        QPointer<QObject> context;
        Callback callback;
    };
    using Key = std::tuple<qint64, quint64, TimerId>;

    TimerId _nextId = 1;
    quint64 _nextOrder = 0;
    std::map<TimerId, Entry> _entries;
    std::set<Key> _queue;
};
