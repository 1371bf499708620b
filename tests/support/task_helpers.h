#pragma once

#include <exception>
#include <optional>

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

// Runs a task to its end on a nested event loop and hands back its value, rethrowing what it
// threw. Unlike QCoro::waitFor it does not hang when the task throws. Gives up after
// `limitMs` so a broken test fails instead of blocking the suite.
template <typename T>
T runTask(QCoro::Task<T> task, int limitMs = 20000) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto driver = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = 0;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = driver();
    if (!done) {
        QTimer::singleShot(limitMs, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
