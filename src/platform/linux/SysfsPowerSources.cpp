/*
 * Reads the kernel's power_supply directories into one QVariantMap per machine battery and one per
 * UPS, and watches UPower on the system bus for changes to OnBattery. sources() scans every supply
 * directory on each call. Mains and USB supplies only set an external-power flag, and batteries of
 * scope "Device" and empty bays are skipped. All listed batteries share a single state, worked out
 * from every battery's status plus the external-power flag, while each UPS takes its own state.
 * setChangeCallback() creates an UPowerWatcher only once the bus and the UPower service are found,
 * and keeps it in m_watcher; the watcher's destructor disconnects the signal.
 */
#include "platform/linux/SysfsPowerSources.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QObject>

#include <utility>

#include "core/Log.h"

namespace dovra {

namespace {

const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");

std::optional<QString> readAttribute(const QString& dir, const QString& name) {
    QFile file(dir + QLatin1Char('/') + name);
    // A file that cannot be opened gives nullopt, which differs from an empty file. The contents
    // are trimmed, so "1\n" compares equal to "1".
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString stateText(bool onBattery) {
    return onBattery ? powersource::batteryPowerValue : powersource::acPowerValue;
}

}  // namespace

// Receives UPower's property changes and calls back when OnBattery is among them.
class UPowerWatcher final : public QObject {
    Q_OBJECT
public:
    explicit UPowerWatcher(std::function<void()> callback) : m_callback(std::move(callback)) {}

    bool connectTo(QDBusConnection bus) {
        // The bus is kept so that the destructor disconnects the same match. m_connected stays
        // false after a failed connect, so nothing is disconnected then.
        m_bus = bus;
        m_connected = bus.connect(kUPowerService, kUPowerPath, kPropertiesInterface, kPropertiesChanged, this,
                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        return m_connected;
    }
    ~UPowerWatcher() override {
        if (m_connected)
            m_bus.disconnect(kUPowerService, kUPowerPath, kPropertiesInterface, kPropertiesChanged, this,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated) {
        Q_UNUSED(interface)
        const QString key = QStringLiteral("OnBattery");
        // An invalidated OnBattery counts as well, since it can come without a value. The callback
        // is passed no value; the caller reads sources() again.
        if ((changed.contains(key) || invalidated.contains(key)) && m_callback) m_callback();
    }

private:
    std::function<void()> m_callback;
    QDBusConnection m_bus{QString()};
    bool m_connected = false;
};

SysfsPowerSources::SysfsPowerSources(QString root, bool useSystemBus)
    : m_root(std::move(root)), m_useSystemBus(useSystemBus) {}

SysfsPowerSources::~SysfsPowerSources() = default;

std::optional<std::vector<QVariantMap>> SysfsPowerSources::sources() {
    const QDir root(m_root);
    // A missing or unreadable root gives nullopt rather than an empty list.
    if (!root.exists() || !root.isReadable()) return std::nullopt;

    struct Supply {
        QString name;
        QString type;
        std::optional<QString> status;
    };
    std::vector<Supply> batteries;  // the machine's own
    std::vector<Supply> upses;
    bool externalPower = false;
    // Sorting by name fixes the output order within batteries and within UPSes.
    const auto entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString dir = entry.absoluteFilePath();
        // A missing type reads as empty, matches no branch, and the supply is ignored.
        const QString type = readAttribute(dir, QStringLiteral("type")).value_or(QString());
        if (type == QLatin1String("Mains") || type == QLatin1String("USB")) {
            // Once any mains or USB supply is online, the flag stays true.
            externalPower =
                externalPower || readAttribute(dir, QStringLiteral("online")) == QStringLiteral("1");
        } else if (type == QLatin1String("Battery")) {
            // A missing scope file does not equal "Device", so that battery is kept as the
            // machine's own. The same holds for a missing present file below.
            if (readAttribute(dir, QStringLiteral("scope")) == QStringLiteral("Device")) continue;
            // An empty battery bay still has its directory.
            if (readAttribute(dir, QStringLiteral("present")) == QStringLiteral("0")) continue;
            batteries.push_back({entry.fileName(), type, readAttribute(dir, QStringLiteral("status"))});
        } else if (type == QLatin1String("UPS")) {
            upses.push_back({entry.fileName(), type, readAttribute(dir, QStringLiteral("status"))});
        }
    }

    // With two batteries one may idle while the other discharges, so the
    // machine's state comes from all of them, and an online supply wins.
    std::optional<bool> onBattery;
    for (const Supply& b : batteries) {
        if (!b.status) continue;
        // If BAT0 is "Discharging" and BAT1 is "Not charging", the state is on battery. Batteries
        // with no status file are skipped; if none has one, onBattery stays empty.
        onBattery = onBattery.value_or(false) || *b.status == QLatin1String("Discharging");
    }
    // An online charger wins, even while some battery still reports Discharging.
    if (externalPower && onBattery) onBattery = false;

    std::vector<QVariantMap> out;
    for (const Supply& b : batteries) {
        QVariantMap description{{powersource::typeKey, powersource::internalBatteryType},
                                {QStringLiteral("Name"), b.name}};
        // When no battery had a status, the state key is left out rather than guessed.
        if (onBattery) description.insert(powersource::stateKey, stateText(*onBattery));
        out.push_back(std::move(description));
    }
    for (const Supply& u : upses) {
        QVariantMap description{{powersource::typeKey, powersource::upsType},
                                {QStringLiteral("Name"), u.name}};
        if (u.status)
            description.insert(powersource::stateKey, stateText(*u.status == QLatin1String("Discharging")));
        out.push_back(std::move(description));
    }
    return out;
}

bool SysfsPowerSources::setChangeCallback(std::function<void()> callback) {
    if (!m_useSystemBus) return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()) {
        qCInfo(lcPower) << "no system bus; power-source changes are not watched";
        return false;
    }
    QDBusConnectionInterface* busInterface = bus.interface();
    const bool available = busInterface->isServiceRegistered(kUPowerService).value() ||
                           busInterface->activatableServiceNames().value().contains(kUPowerService);
    if (!available) {
        qCInfo(lcPower) << "UPower is not available; power-source changes are not watched";
        return false;
    }
    auto watcher = std::make_unique<UPowerWatcher>(std::move(callback));
    // On failure, any earlier watcher is kept. On success, the old watcher is destroyed below,
    // which disconnects its match.
    if (!watcher->connectTo(bus)) return false;
    m_watcher = std::move(watcher);
    return true;
}

}  // namespace dovra

#include "SysfsPowerSources.moc"
