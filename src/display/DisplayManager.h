#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "model/Display.h"

namespace dovra {

class Debouncer;

// Keeps the list of active displays, follows reconfigurations and turns each
// into "displaysDidChange" on the main loop; refreshes the list 500 ms after the
// last of a burst. The first refresh is queued at creation.
class DisplayManager : public QObject {
    Q_OBJECT
public:
    DisplayManager();
    ~DisplayManager() override;

    static DisplayManager& shared();

    // Built-in first, then by name (custom name, else model name).
    const std::vector<Display>& displays() const { return m_displays; }
    // The persistent keys of the listed displays.
    QSet<QString> connectedDisplayIds() const;

    QCoro::Task<> refreshDisplays();
    // The listed displays, or before the first refresh has listed them the active
    // displays read now, neither kept nor announced: what runs before it (a quit
    // right at start) still knows them, and nothing reacts to the reading.
    std::vector<Display> knownDisplays();

    Display makeDisplay(DisplayId displayId);
    // "Display" for vendor numbers that are not in the table.
    static QString vendorName(uint32_t vendorNumber);
    QString builtInDisplayName();
    std::optional<QString> productName(DisplayId displayId);
    // The first non-empty registry name of a display with these numbers.
    std::optional<QString> productName(uint32_t vendorNumber, uint32_t modelNumber);

    void postDisplaysDidChange(DisplayId displayId, uint32_t flags);

    static constexpr uint32_t kMaxDisplays = 16;

    // The pending debounced refresh (tests flush it instead of waiting).
    Debouncer& refreshDebouncer() { return *m_refreshDebouncer; }

signals:
    void displaysChanged();

private:
    void setupDisplayObservers();
    // The active displays in list order; nothing when the platform cannot list them.
    std::optional<std::vector<Display>> readDisplays();

    std::vector<Display> m_displays;
    bool m_listed = false;  // a refresh has listed the displays
    std::unique_ptr<Debouncer> m_refreshDebouncer;
};

}  // namespace dovra
