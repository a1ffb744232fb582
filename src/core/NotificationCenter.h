#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace dovra {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

namespace notifications {
inline const QString displaysDidChange = QStringLiteral("displaysDidChange");
inline const QString brightnessDidChange = QStringLiteral("brightnessDidChange");
inline const QString openDovraPopover = QStringLiteral("openDovraPopover");
inline const QString openDovraSettings = QStringLiteral("openDovraSettings");
}  // namespace notifications

// Named notifications with a user-info map, delivered to observers in the order
// they registered. Observers that ask for it get the notification on the main
// loop after the current event instead of inside post().
class NotificationCenter {
public:
    enum class Delivery { Immediate, MainLoop };
    using Handler = std::function<void(const Notification&)>;

    // `context` bounds the observer's life: once it is destroyed the handler is
    // no longer called. Returns a token for removeObserver.
    int addObserver(const QString& name, QObject* context, Handler handler,
                    Delivery delivery = Delivery::Immediate);
    void removeObserver(int token);

    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Observer {
        int token;
        QString name;
        QPointer<QObject> context;
        bool hasContext;
        Handler handler;
        Delivery delivery;
    };
    std::vector<Observer> m_observers;
    int m_nextToken = 1;
};

}  // namespace dovra
