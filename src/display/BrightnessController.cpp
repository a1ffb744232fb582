#include "display/BrightnessController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtNumeric>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "display/DDCService.h"
#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {

QVariantMap toVariantMap(const LevelMap& map) {
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value());
    return out;
}

qint64 clampPercent(qint64 value) { return std::clamp<qint64>(value, 0, 100); }

// Sleeps for `duration` on the calling (worker) thread; false as soon as `drop`
// is set, so a quit never waits out a pause between tries.
bool sleepUnlessDropped(std::chrono::milliseconds duration, const std::atomic_bool& drop) {
    constexpr auto kSlice = std::chrono::milliseconds(5);
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        if (drop) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
    }
    return !drop;
}

// level + step without wrapping: stored levels are read from preferences and may be anything.
qint64 saturatingAdd(qint64 level, qint64 step) {
    qint64 sum = 0;
    if (qAddOverflow(level, step, &sum))
        return step > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// Sets one entry; true when the map changed.
bool setEntry(LevelMap& map, const QString& key, qint64 value) {
    const auto it = map.find(key);
    if (it != map.end() && it.value() == value) return false;
    map.insert(key, value);
    return true;
}

}  // namespace

BrightnessController::BrightnessController()
    : m_ddcService(&DDCService::shared()), m_gammaService(&GammaBrightnessService::shared()) {
    SettingsManager& settings = SettingsManager::shared();
    m_displayBrightness = settings.loadPerDisplayBrightness();
    m_levelsAtLaunch = m_displayBrightness;
    m_displayContrast = settings.loadPerDisplayContrast();
    // A Quick Dim that was on at quit is still on, with the levels to go back to.
    m_quickDimEnabled = settings.defaults().boolValue(keys::quickDimEnabled);
    m_brightnessBeforeQuickDim = settings.loadBrightnessBeforeQuickDim();
    setupObservers();
    reapplyLevelsOnceDisplaysAreKnown();
}

BrightnessController::~BrightnessController() = default;

BrightnessController& BrightnessController::shared() {
    return AppContext::current().instance<BrightnessController>();
}

QVariantMap BrightnessController::displayBrightnessMap() const { return toVariantMap(m_displayBrightness); }
QVariantMap BrightnessController::displayContrastMap() const { return toVariantMap(m_displayContrast); }

qint64 BrightnessController::brightness(const Display& display) const {
    const auto it = m_displayBrightness.constFind(display.persistentId());
    if (it != m_displayBrightness.constEnd()) return clampLevel(display, it.value());
    if (levelCarriedByGamma(display)) return 100;  // the screen as it is
    if (display.isBuiltIn)
        if (const auto level = m_ddcService->builtInBrightness(display.id))
            return std::lround(*level * 100.0f);
    return kDefaultLevel;
}

bool BrightnessController::levelCarriedByGamma(const Display& display) const {
    return !display.isBuiltIn && (!display.supportsDDC || m_gammaDimmedDisplays.count(display.id) > 0);
}

qint64 BrightnessController::lowestLevel(const Display& display) const {
    return levelCarriedByGamma(display) ? ranges::kLowestGammaLevel : ranges::kLowestLevel;
}

qint64 BrightnessController::clampLevel(const Display& display, qint64 value) const {
    return std::clamp<qint64>(value, lowestLevel(display), 100);
}

QCoro::Task<> BrightnessController::setBrightness(Display display, qint64 value) {
    return setBrightness(std::move(display), value, GammaFallback::always);
}

QCoro::Task<> BrightnessController::setBrightness(Display display, qint64 value, GammaFallback fallback) {
    QPointer<BrightnessController> self(this);
    const qint64 v = clampLevel(display, value);
    const QString key = display.persistentId();
    // Published before any device is touched.
    if (setEntry(m_displayBrightness, key, v)) emit displayBrightnessChanged();

    const bool sent = co_await sendBrightness(display, v, fallback);
    if (!self || !sent) co_return;
    const qint64 settled = settleLevel(display, v);

    SettingsManager::shared().saveBrightness(settled, key);
    AppContext::current().notificationCenter().post(
        notifications::brightnessDidChange,
        {{QStringLiteral("displayId"), key}, {QStringLiteral("brightness"), int(settled)}});
}

QCoro::Task<bool> BrightnessController::sendBrightness(Display display, qint64 value,
                                                       GammaFallback fallback) {
    if (display.isBuiltIn) {
        // Acts on the main display only when that is the panel; nothing falls back.
        m_ddcService->setBuiltInBrightness(float(value) / 100.0f);
    } else if (display.supportsDDC) {
        const DDCWrite result = co_await setDDCBrightness(display, value, fallback);
        if (result == DDCWrite::dropped) co_return false;
    } else {
        // Remembered, should the display be reached over DDC/CI later on.
        m_gammaDimmedDisplays.insert(display.id);
        writeGammaRamp(display);
    }
    co_return true;
}

qint64 BrightnessController::settleLevel(const Display& display, qint64 sent) {
    const qint64 settled = std::max(sent, lowestLevel(display));
    // Only while no newer level has been recorded meanwhile.
    if (settled != sent && m_displayBrightness.value(display.persistentId()) == sent &&
        setEntry(m_displayBrightness, display.persistentId(), settled))
        emit displayBrightnessChanged();
    return settled;
}

QCoro::Task<BrightnessController::DDCWrite> BrightnessController::setDDCBrightness(Display display,
                                                                                   qint64 value,
                                                                                   GammaFallback fallback) {
    QPointer<BrightnessController> self(this);
    DDCService* ddc = m_ddcService;
    const DisplayId displayId = display.id;
    const uint64_t sequence = ++m_ddcBrightnessSent[displayId];
    SettingsManager& settings = SettingsManager::shared();
    const QString key = display.persistentId();
    // A monitor known to refuse is not kept waiting on: a burst of steps would pile up.
    const int attempts = settings.refusesDDC(key) ? 1 : kDDCWriteAttempts;
    auto job = [ddc, displayId, value, attempts, drop = m_dropDDCWrites]() -> DDCWrite {
        for (int attempt = 1;; ++attempt) {
            if (*drop) return DDCWrite::dropped;
            try {
                // Also given up while waiting for the bus, should the quit come then.
                if (!ddc->writeVCP(displayId, DDCService::VCPCode::brightness, uint16_t(clampPercent(value)),
                                   drop.get()))
                    return DDCWrite::dropped;
                return DDCWrite::written;
            } catch (const DDCService::DDCError& error) {
                if (attempt >= attempts) {
                    logLine(QStringLiteral("DDC brightness failed: ") + error.caseName());
                    return DDCWrite::failed;
                }
            }
            // A monitor that is waking refuses at first; the bus adapter spaces
            // messages, but a refusal before any message (a device node not back
            // yet) needs the pause too.
            if (!sleepUnlessDropped(FramebufferI2C::kMessageSpacing, *drop)) return DDCWrite::dropped;
        }
    };
    ++m_ddcJobsAwaited;
    const DDCWrite result = co_await m_ddcQueue.run(std::move(job));
    if (!self) co_return result;
    --m_ddcJobsAwaited;
    if (result == DDCWrite::dropped) co_return result;
    // Only the newest outcome counts: an older one that completes late must not
    // dim a monitor that has since taken a level, nor undim one that has since failed.
    uint64_t& settled = m_ddcBrightnessSettled[displayId];
    if (sequence < settled) co_return result;
    settled = sequence;
    if (result == DDCWrite::failed) {
        // A re-sent level that a monitor refuses is still on its backlight, unless
        // the monitor refused before: only then is its level gamma's to carry.
        if (fallback == GammaFallback::whenKnownToRefuse && !settings.refusesDDC(key)) co_return result;
        // Dim in software when the monitor could not be reached, to the level it
        // has now: a newer step may have come in during the wait.
        settings.saveRefusesDDC(key, true);
        m_gammaDimmedDisplays.insert(displayId);
        writeGammaRamp(display);
    } else {
        settings.saveRefusesDDC(key, false);
        // The monitor took the level itself: the software dimming must go (the tint stays).
        if (m_gammaDimmedDisplays.erase(displayId)) writeGammaRamp(display);
    }
    co_return result;
}

QCoro::Task<> BrightnessController::setContrast(Display display, qint64 value) {
    if (!display.supportsDDC || display.isBuiltIn) co_return;
    QPointer<BrightnessController> self(this);
    const qint64 v = clampPercent(value);
    const QString key = display.persistentId();
    if (setEntry(m_displayContrast, key, v)) emit displayContrastChanged();

    DDCService* ddc = m_ddcService;
    const DisplayId displayId = display.id;
    auto job = [ddc, displayId, v, drop = m_dropDDCWrites]() -> bool {
        if (*drop) return false;
        try {
            if (!ddc->writeVCP(displayId, DDCService::VCPCode::contrast, uint16_t(clampPercent(v)),
                               drop.get()))
                return false;
        } catch (const DDCService::DDCError& error) {
            logLine(QStringLiteral("Failed to set contrast via DDC: ") + error.caseName());
        }
        return true;
    };
    ++m_ddcJobsAwaited;
    const bool attempted = co_await m_ddcQueue.run(std::move(job));
    if (!self) co_return;
    --m_ddcJobsAwaited;
    if (!attempted) co_return;
    SettingsManager::shared().saveContrast(v, key);
}

QCoro::Task<> BrightnessController::adjustBrightness(qint64 step) {
    QPointer<BrightnessController> self(this);
    const std::vector<Display> displays = DisplayManager::shared().displays();
    for (const Display& display : displays) {
        if (!self) co_return;
        // Read when the display's turn comes: an interleaved operation may have changed it.
        co_await setBrightness(display, saturatingAdd(brightness(display), step));
    }
}

QCoro::Task<> BrightnessController::toggleQuickDim() {
    QPointer<BrightnessController> self(this);
    const std::vector<Display> displays = DisplayManager::shared().displays();
    if (!m_quickDimEnabled) {
        const qint64 target = quickDimTarget();
        for (const Display& display : displays) {
            if (!self) co_return;
            m_brightnessBeforeQuickDim.insert(display.persistentId(), brightness(display));
            co_await setBrightness(display, target);
        }
        if (!self) co_return;
        m_quickDimEnabled = true;
        m_quickDimTurnedOnHere = true;
    } else {
        // Kept on from an earlier run, a display may have a level to go back to
        // that cannot be read: it goes back to what it showed before it was
        // dimmed, as far as that is known. Gamma carries its level: the
        // original ramp. Else the level of a display with nothing recorded (the
        // panel's backlight reads the dimmed level now).
        const QStringList unreadable =
            m_quickDimTurnedOnHere ? QStringList()
                                   : SettingsManager::shared().unreadableEntries(keys::brightnessBeforeQuickDim);
        for (const Display& display : displays) {
            if (!self) co_return;
            const QString key = display.persistentId();
            const auto it = m_brightnessBeforeQuickDim.constFind(key);
            if (it != m_brightnessBeforeQuickDim.constEnd())
                co_await setBrightness(display, it.value());
            else if (unreadable.contains(key))
                co_await setBrightness(display,
                                       levelCarriedByGamma(display) ? ranges::kHighestLevel : kDefaultLevel);
        }
        if (!self) co_return;
        // Levels of displays no longer listed are dropped without a write.
        m_brightnessBeforeQuickDim.clear();
        m_quickDimEnabled = false;
    }
    saveQuickDim();
    emit quickDimEnabledChanged();
}

void BrightnessController::saveQuickDim() {
    SettingsManager& settings = SettingsManager::shared();
    settings.defaults().setBool(keys::quickDimEnabled, m_quickDimEnabled);
    settings.saveBrightnessBeforeQuickDim(m_brightnessBeforeQuickDim);
}

qint64 BrightnessController::quickDimTarget() { return SettingsManager::shared().loadQuickDimPercentage(); }

void BrightnessController::captureOriginalGammaForAllDisplays() {
    for (const Display& display : DisplayManager::shared().displays())
        m_gammaService->captureOriginalGamma(display.id);
}

qint64 BrightnessController::gammaLevel(const Display& display) const {
    return levelCarriedByGamma(display) ? brightness(display) : 100;
}

void BrightnessController::writeGammaRamp(const Display& display) {
    m_gammaService->setGammaBrightness(display.id, gammaLevel(display));
}

void BrightnessController::reapplyLevelsOnceDisplaysAreKnown() {
    DisplayManager& manager = DisplayManager::shared();
    const auto start = [this] { spawnIfAlive(this, [this] { return reapplyLevelsAtLaunch(); }); };
    if (!manager.displays().empty()) {
        start();
        return;
    }
    connect(&manager, &DisplayManager::displaysChanged, this, start, Qt::SingleShotConnection);
}

QCoro::Task<> BrightnessController::reapplyLevelsAtLaunch() {
    // Quitting restores the original ramps, so a level carried by gamma is not
    // on the screen at the next start until it is written again. Which monitors
    // refuse DDC/CI is only learnt by writing to them, so every external display
    // gets its level by its normal path; the panel keeps its own. Nothing
    // changes from the user's view, so nothing is announced.
    QPointer<BrightnessController> self(this);
    const LevelMap loaded = std::exchange(m_levelsAtLaunch, {});
    const std::vector<Display> displays = DisplayManager::shared().displays();
    for (const Display& display : displays) {
        if (!self) co_return;
        const QString key = display.persistentId();
        const auto it = loaded.constFind(key);
        // A level set since launch went out by itself.
        if (!display.isBuiltIn && it != loaded.constEnd() && m_displayBrightness.value(key) == it.value()) {
            const qint64 stored = it.value();
            const qint64 v = clampLevel(display, stored);
            if (setEntry(m_displayBrightness, key, v)) emit displayBrightnessChanged();
            const bool sent = co_await sendBrightness(display, v, GammaFallback::whenKnownToRefuse);
            if (!self || !sent) co_return;
            // A hand-edited level out of range is stored as the screen shows it.
            if (const qint64 settled = settleLevel(display, v); settled != stored)
                SettingsManager::shared().saveBrightness(settled, key);
        }
        // A run that did not restore its ramps (killed, crashed) left this screen
        // showing its output, which no write above may have replaced: a monitor
        // or panel that now dims itself, a level since stored, no level at all.
        // The screen gets the ramp its path calls for now, tint included.
        if (m_gammaService->hasLeftOver(key)) writeGammaRamp(display);
    }
}

void BrightnessController::dropPendingDDCWrites() {
    *m_dropDDCWrites = true;
    // Queued jobs now return at once; let their continuations finish (the one that
    // was on the wire stores its level, later steps of a loop are dropped in turn)
    // before the displays are restored.
    while (m_ddcJobsAwaited > 0) {
        m_ddcQueue.waitForDone();
        QCoreApplication::sendPostedEvents();
    }
}

void BrightnessController::setupObservers() {
    // A display id names a port, not a monitor: the stored levels are re-sent from
    // the list as it is after the debounced refresh, keyed by the monitor there now.
    AppContext::current().notificationCenter().addObserver(
        notifications::displaysDidChange, this,
        [this](const Notification&) { m_reapplyAfterRefresh = true; });
    connect(&DisplayManager::shared(), &DisplayManager::displaysChanged, this, [this] {
        if (!m_reapplyAfterRefresh) return;
        m_reapplyAfterRefresh = false;
        spawnIfAlive(this, [this] { return reapplyStoredBrightness(); });
    });
}

QCoro::Task<> BrightnessController::reapplyStoredBrightness() {
    QPointer<BrightnessController> self(this);
    const std::vector<Display> displays = DisplayManager::shared().displays();
    for (const Display& display : displays) {
        if (!self) co_return;
        const auto it = m_displayBrightness.constFind(display.persistentId());
        if (it == m_displayBrightness.constEnd()) continue;
        co_await setBrightness(display, it.value(), GammaFallback::whenKnownToRefuse);
    }
}

}  // namespace dovra
