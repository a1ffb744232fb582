/*
 * Keeps the ordered list of active displays and refreshes it when the window system reports a
 * reconfiguration. Each Display is built from DisplayServices numbers, with a name from a custom
 * setting, the display registry, the vendor table or the machine model, and DDC support comes from
 * DDCService. A reconfiguration callback queues a displaysDidChange post on the main loop. The
 * manager observes that notification and triggers its debouncer, which spawns refreshDisplays. A
 * refresh replaces m_displays, sets m_listed and emits displaysChanged only when the platform
 * could list the displays.
 */
#include "display/DisplayManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>

#include "core/Async.h"
#include "core/Debouncer.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "display/DDCService.h"
#include "model/SettingsManager.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {

constexpr std::chrono::milliseconds kRefreshDelay{500};

DisplayServices& displayServices() { return *AppContext::current().platform().displayServices; }

// The name the list is ordered by: the custom name when given, else the model name.
QList<uint> sortKey(const Display& display) {
    // A custom name that is set but empty still wins and gives an empty key, which sorts before
    // every other name in its group.
    const QString& name = display.customName ? *display.customName : display.modelName;
    // NFC makes composed and decomposed spellings of one name compare equal; UCS-4 makes the
    // comparison run by code point rather than by UTF-16 unit.
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

}  // namespace

DisplayManager::DisplayManager() {
    // Observers are registered before the first refresh is spawned, so a reconfiguration during it
    // still leads to another refresh.
    setupDisplayObservers();
    spawnIfAlive(this, [this] { return refreshDisplays(); });
}

DisplayManager::~DisplayManager() = default;

DisplayManager& DisplayManager::shared() { return AppContext::current().instance<DisplayManager>(); }

QSet<QString> DisplayManager::connectedDisplayIds() const {
    QSet<QString> ids;
    // Keyed by persistentId, so two listed displays with one persistent id collapse into one
    // entry.
    for (const auto& display : m_displays) ids.insert(display.persistentId());
    return ids;
}

QCoro::Task<> DisplayManager::refreshDisplays() {
    auto displays = readDisplays();
    // On failure the previous list stays and no signal is emitted.
    if (!displays) co_return;
    m_displays = std::move(*displays);
    m_listed = true;
    emit displaysChanged();
}

std::vector<Display> DisplayManager::knownDisplays() {
    if (m_listed) return m_displays;
    // A failed read before the first listing gives an empty list.
    return readDisplays().value_or(std::vector<Display>{});
}

std::optional<std::vector<Display>> DisplayManager::readDisplays() {
    auto list = displayServices().activeDisplayList(kMaxDisplays);
    if (list.error) {
        logLine(QStringLiteral("Failed to get display list: ") + *list.error);
        return std::nullopt;
    }
    // Trimmed again in case the platform returns more ids than the limit it was asked for.
    if (list.ids.size() > kMaxDisplays) list.ids.resize(kMaxDisplays);

    struct Entry {
        Display display;
        QList<uint> key;
    };
    std::vector<Entry> entries;
    entries.reserve(list.ids.size());
    for (const DisplayId id : list.ids) {
        Display display = makeDisplay(id);
        // The key is computed once per display, not in the comparator at each comparison.
        QList<uint> key = sortKey(display);
        entries.push_back({std::move(display), std::move(key)});
    }
    // Built-in panels first, then by name in code-point order; equal names keep the platform's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // True only when a is built-in and b is not, which puts built-in panels first.
        if (a.display.isBuiltIn != b.display.isBuiltIn) return a.display.isBuiltIn;
        return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end());
    });

    std::vector<Display> displays;
    displays.reserve(entries.size());
    for (auto& entry : entries) displays.push_back(std::move(entry.display));
    return displays;
}

Display DisplayManager::makeDisplay(DisplayId displayId) {
    DisplayServices& services = displayServices();
    // Each number may cost a round trip to the window system: read them once.
    const uint32_t vendor = services.vendorNumber(displayId);
    const uint32_t model = services.modelNumber(displayId);
    Display display;
    display.id = displayId;
    display.vendorName = vendorName(vendor);
    display.isBuiltIn = services.isBuiltin(displayId);
    // Asked anew at each refresh, so access granted meanwhile counts from the next one.
    display.supportsDDC = !display.isBuiltIn && DDCService::shared().hasUsableBus(displayId);
    if (display.isBuiltIn) {
        display.modelName = builtInDisplayName();
    } else if (auto name = productName(vendor, model)) {
        display.modelName = *name;
    } else {
        // For example an unlisted model 4321 of vendor "Dell" becomes "Dell Display 4321".
        display.modelName = display.vendorName + QStringLiteral(" Display ") + QString::number(model);
    }
    // A serial of zero leaves serialNumber unset.
    if (const uint32_t serial = services.serialNumber(displayId); serial != 0)
        display.serialNumber = QString::number(serial);

    const auto customNames = SettingsManager::shared().loadDisplayCustomNames();
    // Custom names are keyed by the numeric display id as a decimal string, not by the persistent
    // id, and the settings are reloaded for each display built.
    const auto it = customNames.find(QString::number(displayId));
    if (it != customNames.end()) display.customName = it.value();
    return display;
}

QString DisplayManager::vendorName(uint32_t vendorNumber) {
    // EDID manufacturer ids: three letters of five bits each, A = 1.
    switch (vendorNumber) {
        case 0x0469: return QStringLiteral("ASUS");       // ACI
        case 0x5A63: return QStringLiteral("ViewSonic");  // VSC
        case 0x0610: return QStringLiteral("Apple");      // APP
        case 0x0472: return QStringLiteral("Acer");       // ACR
        case 0x10AC: return QStringLiteral("Dell");       // DEL
        case 0x09D1: return QStringLiteral("BenQ");       // BNQ
        case 0x1E6D: return QStringLiteral("LG");         // GSM
        case 0x220E: return QStringLiteral("HP");         // HPN
        case 0x05E3: return QStringLiteral("AOC");        // AOC
        case 0x3669: return QStringLiteral("MSI");        // MSI
        case 0x4C2D: return QStringLiteral("Samsung");    // SAM
        case 0x30AE: return QStringLiteral("Lenovo");     // LEN
        case 0x410C: return QStringLiteral("Philips");    // PHL
        default: return QStringLiteral("Display");
    }
}

QString DisplayManager::builtInDisplayName() {
    auto model = AppContext::current().platform().displayRegistry->machineModel();
    if (model) {
        // The model text ends at the first NUL.
        const qsizetype nul = model->indexOf(QChar(u'\0'));
        // Only the text before the first NUL is searched for a family name.
        if (nul >= 0) model->truncate(nul);
        for (const auto& family : {u"MacBookPro", u"MacBookAir", u"iMac"}) {
            // A case-sensitive substring match on any of the three family strings.
            if (model->contains(QStringView(family), Qt::CaseSensitive))
                return QStringLiteral("Built-in Retina Display");
        }
    }
    return QStringLiteral("Built-in Display");
}

std::optional<QString> DisplayManager::productName(DisplayId displayId) {
    DisplayServices& services = displayServices();
    // makeDisplay calls the two-number overload directly, since it has already read both numbers.
    return productName(services.vendorNumber(displayId), services.modelNumber(displayId));
}

std::optional<QString> DisplayManager::productName(uint32_t vendor, uint32_t model) {
    // The serial number plays no part: two monitors of one model share the name.
    for (const auto& connect : AppContext::current().platform().displayRegistry->displayConnects()) {
        // Entries without both ids or without names are skipped. The first matching entry with a
        // non-empty first name wins, and later entries with the same numbers are not consulted.
        if (!connect.vendorId || !connect.productId) continue;
        if (*connect.vendorId != vendor || *connect.productId != model) continue;
        if (connect.productNames.empty()) continue;
        // Only the first name of an entry is used; when it is empty the search goes on to the next
        // entry.
        const QString& name = connect.productNames.front().second;
        if (!name.isEmpty()) return name;
    }
    return std::nullopt;
}

void DisplayManager::postDisplaysDidChange(DisplayId displayId, uint32_t flags) {
    AppContext::current().notificationCenter().post(
        notifications::displaysDidChange,
        {{QStringLiteral("displayId"), QVariant::fromValue<uint>(displayId)},
         {QStringLiteral("flags"), QVariant::fromValue<uint>(flags)}});
}

void DisplayManager::setupDisplayObservers() {
    // The callback may come on any thread and may outlive this manager; it only
    // queues the post on the main loop, where the weak pointer is checked.
    QPointer<DisplayManager> weak(this);
    // Only the weak pointer is captured, never this, because the callback may run after the
    // manager is gone.
    displayServices().registerReconfigurationCallback([weak](DisplayId displayId, uint32_t flags) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, displayId, flags] {
                if (weak) weak->postDisplaysDidChange(displayId, flags);
            },
            Qt::QueuedConnection);
    });

    m_refreshDebouncer = std::make_unique<Debouncer>(
        kRefreshDelay, [this] { spawnIfAlive(this, [this] { return refreshDisplays(); }); });
    // The manager observes its own notification, so any post of displaysDidChange, from the
    // callback or elsewhere, triggers the debounced refresh.
    AppContext::current().notificationCenter().addObserver(
        notifications::displaysDidChange, this,
        [this](const Notification&) { m_refreshDebouncer->trigger(); });
}

}  // namespace dovra
