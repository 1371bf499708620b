#include "platform/clock.h"

#include <map>
#include <set>
#include <tuple>

#include <QElapsedTimer>
#include <QTimer>

// All timers of the program share one Qt timer armed for the earliest due entry. A buzz-in
// schedules hundreds of short repeats at once; keeping them in an ordered set instead of one
// QTimer object each keeps that cheap.
struct RealClock::Impl {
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

    QTimer timer;
    QElapsedTimer monotonic;
    TimerId nextId = 1;
    quint64 nextOrder = 0;
    std::map<TimerId, Entry> entries;
    std::set<Key> queue;

    void rearm() {
        if (queue.empty()) {
            timer.stop();
            return;
        }
        const qint64 wait = std::get<0>(*queue.begin()) - monotonic.elapsed();
        timer.start(static_cast<int>(std::clamp<qint64>(wait, 0, 24 * 3600 * 1000)));
    }

    void fireDue() {
        for (;;) {
            if (queue.empty() || std::get<0>(*queue.begin()) > monotonic.elapsed())
                break;
            const TimerId id = std::get<2>(*queue.begin());
            queue.erase(queue.begin());
            auto it = entries.find(id);
            if (it == entries.end())
                continue;
            Entry& entry = it->second;
            if (entry.hasContext && !entry.context) {
                entries.erase(it);
                continue;
            }
            Callback callback;
            if (entry.repeating) {
                entry.due += entry.interval;
                entry.order = nextOrder++;
                queue.emplace(entry.due, entry.order, id);
                callback = entry.callback; // the entry may be cancelled from inside
            } else {
                callback = std::move(entry.callback);
                entries.erase(it);
            }
            callback();
        }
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

Clock::TimerId RealClock::schedule(int ms, bool repeating, QObject* context, Callback callback) {
    const TimerId id = _impl->nextId++;
    Impl::Entry entry;
    entry.interval = repeating ? std::max(1, ms) : std::max(0, ms);
    entry.due = _impl->monotonic.elapsed() + entry.interval;
    entry.order = _impl->nextOrder++;
    entry.repeating = repeating;
    entry.hasContext = context != nullptr;
    entry.context = context;
    entry.callback = std::move(callback);
    const bool earliest = _impl->queue.empty() || entry.due < std::get<0>(*_impl->queue.begin());
    _impl->queue.emplace(entry.due, entry.order, id);
    _impl->entries.emplace(id, std::move(entry));
    if (earliest)
        _impl->rearm();
    return id;
}

void RealClock::cancel(TimerId id) {
    auto it = _impl->entries.find(id);
    if (it == _impl->entries.end())
        return;
    _impl->queue.erase({it->second.due, it->second.order, id});
    _impl->entries.erase(it);
}
