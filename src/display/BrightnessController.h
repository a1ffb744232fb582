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

namespace dovra {

class DDCService;
class GammaBrightnessService;

// Owns the brightness and contrast level of every display (by persistent key),
// sends each level by the display's path (panel, DDC/CI, gamma fall-back),
// steps brightness, runs Quick Dim and re-sends the stored levels once the
// display list has been refreshed after a reconfiguration. DDC/CI writes run on
// the "com.dovra.ddc" executor.
class BrightnessController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap displayBrightness READ displayBrightnessMap NOTIFY displayBrightnessChanged)
    Q_PROPERTY(QVariantMap displayContrast READ displayContrastMap NOTIFY displayContrastChanged)
    Q_PROPERTY(bool quickDimEnabled READ quickDimEnabled NOTIFY quickDimEnabledChanged)
public:
    BrightnessController();
    ~BrightnessController() override;

    static BrightnessController& shared();

    static constexpr int kDefaultLevel = 75;

    const LevelMap& displayBrightness() const { return m_displayBrightness; }
    const LevelMap& displayContrast() const { return m_displayContrast; }
    bool quickDimEnabled() const { return m_quickDimEnabled; }
    // The display's level, or 75 when none is recorded.
    qint64 brightness(const Display& display) const;

    QCoro::Task<> setBrightness(Display display, qint64 value);
    QCoro::Task<> setContrast(Display display, qint64 value);
    QCoro::Task<> adjustBrightness(qint64 step);
    QCoro::Task<> toggleQuickDim();
    void captureOriginalGammaForAllDisplays();
    // The level a tint is scaled by: the brightness level where brightness is done
    // by gamma, full level where the monitor or panel dims itself.
    qint64 gammaLevel(const Display& display) const;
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
    QCoro::Task<DDCWrite> setDDCBrightness(DisplayId displayId, qint64 value);
    QCoro::Task<> reapplyStoredBrightness();
    void setupObservers();

    LevelMap m_displayBrightness;
    LevelMap m_displayContrast;
    bool m_quickDimEnabled = false;
    DDCService* m_ddcService;
    GammaBrightnessService* m_gammaService;
    LevelMap m_brightnessBeforeQuickDim;
    bool m_reapplyAfterRefresh = false;
    int m_ddcJobsAwaited = 0;
    // Read by queued jobs on the DDC/CI worker.
    std::shared_ptr<std::atomic_bool> m_dropDDCWrites = std::make_shared<std::atomic_bool>(false);
    SerialExecutor m_ddcQueue{QStringLiteral("com.dovra.ddc")};
    // Per display: the number of the last DDC/CI brightness write sent, and of
    // the newest one whose outcome has been acted on.
    std::map<DisplayId, uint64_t> m_ddcBrightnessSent;
    std::map<DisplayId, uint64_t> m_ddcBrightnessSettled;
    // Displays the fall-back has dimmed by gamma since their last successful write.
    std::set<DisplayId> m_gammaDimmedDisplays;
};

}  // namespace dovra
