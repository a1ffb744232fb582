#pragma once

#include <memory>

#include "platform/CrashReporter.h"
#include "platform/DisplayRegistry.h"
#include "platform/DisplayServices.h"
#include "platform/FramebufferI2C.h"
#include "platform/GammaOriginalsStore.h"
#include "platform/GammaTables.h"
#include "platform/HotKeys.h"
#include "platform/Location.h"
#include "platform/LoginItem.h"
#include "platform/PanelBrightness.h"
#include "platform/PowerSources.h"
#include "platform/Preferences.h"
#include "platform/Updater.h"
#include "platform/Workspace.h"

namespace dovra {

// The set of operating-system services the system runs on: the Linux adapters
// in the application, fakes in tests.
struct Platform {
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<DisplayServices> displayServices;
    std::unique_ptr<GammaTables> gammaTables;
    std::unique_ptr<GammaOriginalsStore> gammaOriginalsStore;  // may be absent: nothing is kept
    std::unique_ptr<DisplayRegistry> displayRegistry;
    std::unique_ptr<FramebufferI2C> framebufferI2C;
    std::unique_ptr<PanelBrightness> panelBrightness;
    std::unique_ptr<PowerSources> powerSources;
    std::unique_ptr<HotKeys> hotKeys;
    std::unique_ptr<Location> location;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<CrashReporter> crashReporter;
    std::unique_ptr<Workspace> workspace;
};

}  // namespace dovra
