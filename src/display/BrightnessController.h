#pragma once

#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <QCoro/QCoroTask>

#include "core/SerialExecutor.h"
#include "model/Display.h"
#include "model/SettingsManager.h"
#include "model/ValueRanges.h"

namespace dovra {

class DDCService;
class GammaBrightnessService;

// Owns the brightness and contrast level of every display (by persistent key),
// sends each level by the display's path (panel, DDC/CI, gamma fall-back),
// steps brightness, runs Quick Dim (its state and the levels to restore are
// kept in the preferences) and re-sends the stored levels once the display
// list has been refreshed after a reconfiguration. At launch the stored level
// of every external display is sent again, without an announcement, so that a
// level carried by gamma (also for a monitor that refuses DDC/CI) is back on
// the screen, and every display an earlier run left with its own ramp gets the
// ramp its path calls for now. DDC/CI writes run on the "com.dovra.ddc" executor.
//
// A monitor dims itself over DDC/CI; only a write refused kDDCWriteAttempts
// times (once, for a monitor known to refuse) moves its level onto gamma, and
// a re-sent level (at launch, after a
// reconfiguration: moments when monitors wake and refuse at first) does so only
// for a monitor that refused the last time it was written, remembered across
// runs. Otherwise the monitor's own backlight, which still holds the level,
// would be dimmed a second time by gamma.
//
// A display without a recorded level is at what it shows: 100 where gamma
// carries its level, the backlight's level for the panel, 75 for a monitor
// (nothing is read back from monitors). A level carried by gamma never goes
// below ranges::kLowestGammaLevel.
class BrightnessController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap displayBrightness READ displayBrightnessMap NOTIFY displayBrightnessChanged)
    Q_PROPERTY(QVariantMap displayContrast READ displayContrastMap NOTIFY displayContrastChanged)
    Q_PROPERTY(bool quickDimEnabled READ quickDimEnabled NOTIFY quickDimEnabledChanged)
public:
    BrightnessController();
    ~BrightnessController() override;

    static BrightnessController& shared();

    // The level of a monitor that has none recorded.
    static constexpr int kDefaultLevel = 75;
    // Tries of one DDC/CI brightness write before it counts as refused, spaced
    // as DDC/CI asks between two messages.
    static constexpr int kDDCWriteAttempts = 3;

    const LevelMap& displayBrightness() const { return m_displayBrightness; }
    const LevelMap& displayContrast() const { return m_displayContrast; }
    bool quickDimEnabled() const { return m_quickDimEnabled; }
    const LevelMap& brightnessBeforeQuickDim() const { return m_brightnessBeforeQuickDim; }
    // The display's level: the recorded one within its range, else what it
    // shows (see above).
    qint64 brightness(const Display& display) const;
    // Whether the display's brightness is done by its gamma ramp: no DDC/CI,
    // or the monitor refused the last write.
    bool levelCarriedByGamma(const Display& display) const;
    // The lowest level the display takes: ranges::kLowestGammaLevel where gamma carries it, else 0.
    qint64 lowestLevel(const Display& display) const;

    QCoro::Task<> setBrightness(Display display, qint64 value);
    QCoro::Task<> setContrast(Display display, qint64 value);
    QCoro::Task<> adjustBrightness(qint64 step);
    QCoro::Task<> toggleQuickDim();
    void captureOriginalGammaForAllDisplays();
    // The level a display's gamma ramp carries: the brightness level where
    // brightness is done by gamma, full level where the monitor or panel dims itself.
    qint64 gammaLevel(const Display& display) const;
    // "quickDimPercentage", within the levels the General tab offers.
    static qint64 quickDimTarget();
    // At quit: DDC/CI writes that have not started are dropped (the one on the
    // wire finishes and is stored), so what is stored is what the monitors got.
    void dropPendingDDCWrites();

    DDCService& ddcService() { return *m_ddcService; }
    GammaBrightnessService& gammaService() { return *m_gammaService; }
    SerialExecutor& ddcQueue() { return m_ddcQueue; }

    QVariantMap displayBrightnessMap() const;
    QVariantMap displayContrastMap() const;

signals:
    void displayBrightnessChanged();
    void displayContrastChanged();
    void quickDimEnabledChanged();

private:
    enum class DDCWrite { written, failed, dropped };
    // When a refused DDC/CI write moves the monitor's level onto gamma.
    enum class GammaFallback { always, whenKnownToRefuse };
    QCoro::Task<> setBrightness(Display display, qint64 value, GammaFallback fallback);
    QCoro::Task<DDCWrite> setDDCBrightness(Display display, qint64 value, GammaFallback fallback);
    // Sends the level by the display's path; false when the write was dropped at quit.
    QCoro::Task<bool> sendBrightness(Display display, qint64 value, GammaFallback fallback);
    // The level sent, raised to the display's lowest once the path is known
    // (a monitor that refused is dimmed by gamma), and recorded as such.
    qint64 settleLevel(const Display& display, qint64 sent);
    qint64 clampLevel(const Display& display, qint64 value) const;
    QCoro::Task<> reapplyStoredBrightness();
    void setupObservers();
    // Writes the display's gamma ramp from the state as it is now (gammaLevel
    // and the current tint); every brightness write by gamma goes through here.
    void writeGammaRamp(const Display& display);
    void reapplyLevelsOnceDisplaysAreKnown();
    QCoro::Task<> reapplyLevelsAtLaunch();
    void saveQuickDim();

    LevelMap m_displayBrightness;
    LevelMap m_displayContrast;
    bool m_quickDimEnabled = false;
    DDCService* m_ddcService;
    GammaBrightnessService* m_gammaService;
    LevelMap m_brightnessBeforeQuickDim;
    // Quick Dim was turned on in this run: the stored before-dim entries that
    // cannot be read are then of displays it did not dim.
    bool m_quickDimTurnedOnHere = false;
    // The levels as loaded, until the launch re-apply has sent them.
    LevelMap m_levelsAtLaunch;
    bool m_reapplyAfterRefresh = false;
    int m_ddcJobsAwaited = 0;
    // Read by queued jobs on the DDC/CI worker.
    std::shared_ptr<std::atomic_bool> m_dropDDCWrites = std::make_shared<std::atomic_bool>(false);
    SerialExecutor m_ddcQueue{QStringLiteral("com.dovra.ddc")};
    // Per display: the number of the last DDC/CI brightness write sent, and of
    // the newest one whose outcome has been acted on.
    std::map<DisplayId, uint64_t> m_ddcBrightnessSent;
    std::map<DisplayId, uint64_t> m_ddcBrightnessSettled;
    // Displays dimmed by gamma (the fall-back, or no DDC/CI at the time) since
    // their last successful DDC/CI write.
    std::set<DisplayId> m_gammaDimmedDisplays;
};

}  // namespace dovra
