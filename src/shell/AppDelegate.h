#pragma once

#include <QObject>

namespace dovra {

// Brings the engine up once the application has started and puts the displays
// back when it quits.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);

    // Start-up, in order: the settings store, the shared services, the gamma
    // capture, location authorisation when the schedule needs it, the first-launch flag.
    void applicationDidFinishLaunching();
    // Writes back every recorded original gamma table when "restoreOnQuit" is on,
    // then makes the preferences durable.
    void applicationWillTerminate();
};

}  // namespace dovra
