/*
 * Keeps observers in a vector in registration order. post first drops observers whose context has
 * died, then walks a copy so handlers can change the list. Each observer is checked against the
 * live list before its handler runs at once or is queued on the event loop.
 */
#include "core/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace dovra {

int NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler,
                                    Delivery delivery) {
    const int token = m_nextToken++;
    // hasContext tells a null context apart from one since destroyed, as the QPointer reads null
    // in both cases.
    m_observers.push_back({token, name, context, context != nullptr, std::move(handler), delivery});
    return token;
}

void NotificationCenter::removeObserver(int token) {
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    std::erase_if(m_observers, [](const Observer& o) { return o.hasContext && !o.context; });
    // Handlers may add or remove observers; work on a snapshot.
    const auto observers = m_observers;
    const Notification notification{name, userInfo};
    // Observers added by a handler during this post are not in the snapshot and wait for the next
    // post.
    for (const auto& o : observers) {
        if (o.name != name) continue;
        if (o.hasContext && !o.context) continue;
        // An earlier handler of this post may have removed it.
        const bool stillObserving =
            std::any_of(m_observers.begin(), m_observers.end(),
                        [&](const Observer& current) { return current.token == o.token; });
        if (!stillObserving) continue;
        if (o.delivery == Delivery::Immediate) {
            o.handler(notification);
        } else {
            // Queued on the context, so the call is discarded if that object dies before the event
            // runs.
            QObject* target = o.hasContext ? o.context.data() : QCoreApplication::instance();
            QMetaObject::invokeMethod(
                target, [handler = o.handler, notification] { handler(notification); }, Qt::QueuedConnection);
        }
    }
}

}  // namespace dovra
