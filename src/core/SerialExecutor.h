#pragma once

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <functional>

namespace dovra {

// One worker thread that runs jobs first in first out. `co_await run(job)`
// suspends the calling coroutine without blocking its thread and resumes it on
// the thread it awaited from (the main thread) with the job's result, exactly once.
class SerialExecutor {
public:
    explicit SerialExecutor(const QString& label);
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    const QString& label() const { return m_label; }

    template <typename Job>
    auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job>> {
        auto future = QtConcurrent::run(&m_pool, std::move(job));
        co_return co_await future;
    }

    // Blocks until every submitted job has run (tests and shutdown only).
    void waitForDone();

private:
    QString m_label;
    QThreadPool m_pool;
};

}  // namespace dovra
