#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/linux/SysfsPowerSources.h"
#include "support/EventLoop.h"

using namespace dovra;

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");

// A private message bus stands in for the system bus; a second connection on
// it plays UPower. Each test program is a new process, so the system-bus
// address can be set before Qt first opens the system bus.
class UPowerChange : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty()) return;
        s_daemon = new QProcess;
        s_daemon->start(exe, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        if (!s_daemon->waitForStarted(5000) || !s_daemon->waitForReadyRead(5000)) return;
        s_address = QString::fromUtf8(s_daemon->readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", s_address.toUtf8());
    }
    static void TearDownTestSuite() {
        if (!s_daemon) return;
        s_daemon->terminate();
        s_daemon->waitForFinished(3000);
        delete s_daemon;
        s_daemon = nullptr;
    }

    void SetUp() override {
        if (s_address.isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    }

    // Owns the UPower name on the private bus for as long as it lives.
    struct FakeUPower {
        explicit FakeUPower(const QString& address)
            : connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-upower"))) {
            EXPECT_TRUE(connection.isConnected());
            EXPECT_TRUE(connection.registerService(kService));
        }
        ~FakeUPower() {
            connection.unregisterService(kService);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-upower"));
        }
        QDBusConnection connection;
    };

    static void emitChange(FakeUPower& upower, const QVariantMap& changed) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/UPower"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << kService << changed << QStringList{};
        ASSERT_TRUE(upower.connection.send(signal));
    }

    static inline QProcess* s_daemon = nullptr;
    static inline QString s_address;
};

}  // namespace

TEST_F(UPowerChange, WithoutUPowerOnTheBusTheCallbackIsRefused) {
    QTemporaryDir dir;
    SysfsPowerSources power(dir.path());
    EXPECT_FALSE(power.setChangeCallback([] {}));
}

TEST_F(UPowerChange, OnlyOnBatteryChangesCallBack) {
    FakeUPower upower(s_address);
    QTemporaryDir dir;
    SysfsPowerSources power(dir.path());
    int calls = 0;
    ASSERT_TRUE(power.setChangeCallback([&] { ++calls; }));

    // Messages from one sender arrive in order: the lid change is handled before the battery one.
    emitChange(upower, {{QStringLiteral("LidIsClosed"), true}});
    emitChange(upower, {{QStringLiteral("OnBattery"), true}});
    ASSERT_TRUE(test::runUntil([&] { return calls >= 1; }));
    test::drainEvents();
    EXPECT_EQ(calls, 1);

    emitChange(upower, {{QStringLiteral("OnBattery"), false}});
    EXPECT_TRUE(test::runUntil([&] { return calls == 2; }));
}

TEST_F(UPowerChange, ADestroyedSourceNoLongerCallsBack) {
    FakeUPower upower(s_address);
    QTemporaryDir dir;
    int calls = 0;
    {
        SysfsPowerSources power(dir.path());
        ASSERT_TRUE(power.setChangeCallback([&] { ++calls; }));
    }
    // A live second source shows when the signal has been delivered.
    SysfsPowerSources other(dir.path());
    int otherCalls = 0;
    ASSERT_TRUE(other.setChangeCallback([&] { ++otherCalls; }));
    emitChange(upower, {{QStringLiteral("OnBattery"), true}});
    ASSERT_TRUE(test::runUntil([&] { return otherCalls == 1; }));
    EXPECT_EQ(calls, 0);
}
