#pragma once

namespace dovra {

// Software-update checks.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void start() = 0;
    virtual bool canCheckForUpdates() = 0;
    virtual void checkForUpdates() = 0;
};

}  // namespace dovra
