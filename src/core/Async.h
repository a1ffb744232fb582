#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

namespace dovra {

namespace detail {
// The callable is moved into the coroutine frame, so its captures live as long
// as the coroutine does, not as long as the caller's temporary.
template <typename F>
QCoro::Task<> runDetached(F f) {
    co_await f();
}
}  // namespace detail

// Starts an asynchronous operation on the main thread: `f` (returning a
// QCoro::Task) runs after the current event has been handled, never inside the
// caller, and nobody waits for it.
template <typename F>
void spawn(F&& f) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [f = std::forward<F>(f)]() mutable { detail::runDetached(std::move(f)); }, Qt::QueuedConnection);
}

// As spawn, but the operation runs only if `guard` still exists when its turn
// comes (the weak hold of a timer or an observer).
template <typename Obj, typename F>
void spawnIfAlive(Obj* guard, F&& f) {
    QPointer<Obj> weak(guard);
    spawn([weak, f = std::forward<F>(f)]() mutable -> QCoro::Task<> {
        if (weak) co_await f();
    });
}

}  // namespace dovra
