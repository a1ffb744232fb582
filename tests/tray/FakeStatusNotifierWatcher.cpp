#include "tray/FakeStatusNotifierWatcher.h"

#include <QDBusMessage>

namespace dovra::test {

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString& busAddress)
    : m_connection(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-watcher"))) {
    // The chain stops at the first failure: the object is registered only on a live connection,
    // and the name only after the object is registered.
    m_valid =
        m_connection.isConnected() &&
        m_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                        QDBusConnection::ExportAllProperties) &&
        m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    m_connection.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-watcher"));
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    m_items << service;
    // message() comes from QDBusContext and is valid only inside a slot called over D-Bus; it
    // gives the caller's own connection name, which may differ from the service argument.
    m_senders << message().service();
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {
    emit StatusNotifierHostRegistered();
}

}  // namespace dovra::test
