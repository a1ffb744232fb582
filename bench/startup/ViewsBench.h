#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QLine>
#include <QProcess>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "AppLauncher.h"
#include "support/FakeInput.h"

namespace dovra::bench {

// What the app's windows cost: resident memory in each state, how soon the
// popover is mapped after a click on the icon, and the frames drawn while a
// popover slider is dragged.
struct Resident {
    double totalMb = 0;
    double anonymousMb = 0;
};

struct ViewFigures {
    Resident start;
    Resident afterHud;
    Resident popoverOpen;
    Resident popoverClosed;
    Resident settingsOpen;
    Resident settingsClosed;
    double coldPopoverMs = 0;
    double warmPopoverMs = 0;  // median
    double longestDragFrameMs = 0;
    int dragFrames = 0;
    QString renderLoop;  // as the scene graph names it in its frame log
};

// Drives one run of the real binary through its views: a brightness step
// (the indicator shown, then faded), the popover opened from the icon (cold,
// then warm), a slider dragged across its track, the settings window with
// every tab visited. Input goes through XTEST; window states come from the
// root's substructure events and frame times from the scene graph's log.
class ViewsBench {
public:
    explicit ViewsBench(AppLauncher& launcher);

    // Saves what the screen shows of the indicator, the popover and the
    // settings window into `folder` as PNG files (to compare renderers).
    void setSnapshotFolder(const QString& folder) { m_snapshots = folder; }
    // How often the popover is opened again to time a warm open.
    void setWarmOpens(int count) { m_warmOpens = count; }

    // Null (with the reason on stderr) when a step did not happen.
    std::optional<ViewFigures> run();

private:
    struct MapEvent {
        xcb_window_t window;
        bool mapped;
        qint64 ns;
    };
    struct Frame {
        qint64 ns;
        double ms;
    };

    bool runSteps(QProcess& process, const StartupRun& started, ViewFigures& figures);
    bool showAndFadeHud(ViewFigures& figures);
    bool openPopover(double* ms);
    bool closePopover();
    bool dragSlider(ViewFigures& figures);
    bool visitSettings(ViewFigures& figures);

    void readX();
    void readStderr();
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    void settle(int ms);
    // The time the window titled `title` was (un)mapped after `sinceNs`; waits for it.
    std::optional<qint64> waitForMap(const QString& title, bool mapped, qint64 sinceNs, int timeoutMs = 5000);
    std::optional<xcb_window_t> windowTitled(const QString& title);
    QString title(xcb_window_t window);
    QRect rootGeometry(xcb_window_t window);
    std::optional<QLine> sliderTrack(xcb_window_t popover);
    void snapshot(xcb_window_t window, const QString& name);
    void key(const QString& keys);
    void closeWindow(xcb_window_t window);
    Resident rss() const;

    AppLauncher& m_launcher;
    xcb_connection_t* m_x;
    test::FakeInput m_input;
    QProcess* m_process = nullptr;
    QElapsedTimer m_clock;
    std::vector<MapEvent> m_maps;
    std::vector<Frame> m_frames;
    QByteArray m_stderr;
    QString m_renderLoop;
    std::map<xcb_window_t, QString> m_titles;
    QRect m_icon;
    QString m_snapshots;
    int m_warmOpens = 5;
};

}  // namespace dovra::bench
