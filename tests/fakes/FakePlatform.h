#pragma once

#include <memory>

#include "fakes/FakeClock.h"
#include "fakes/FakeDisplayRegistry.h"
#include "fakes/FakeDisplayServices.h"
#include "fakes/FakeFramebufferI2C.h"
#include "fakes/FakeGammaOriginalsStore.h"
#include "fakes/FakeGammaTables.h"
#include "fakes/FakeHotKeys.h"
#include "fakes/FakeLocation.h"
#include "fakes/FakeMisc.h"
#include "fakes/FakePanelBrightness.h"
#include "fakes/FakePowerSources.h"
#include "fakes/FakePreferences.h"
#include "platform/AppContext.h"

namespace dovra::test {

// A fresh context with a fake for every port, installed as the current one for
// the lifetime of this object. The typed pointers stay valid as long as it lives.
class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();

    AppContext& context() { return *m_context; }

    FakePreferences* preferences;
    FakeDisplayServices* displayServices;
    FakeGammaTables* gammaTables;
    FakeGammaOriginalsStore* gammaOriginalsStore;
    FakeDisplayRegistry* displayRegistry;
    FakeFramebufferI2C* framebufferI2C;
    FakePanelBrightness* panelBrightness;
    FakePowerSources* powerSources;
    FakeHotKeys* hotKeys;
    FakeLocation* location;
    FakeLoginItem* loginItem;
    FakeUpdater* updater;
    FakeCrashReporter* crashReporter;
    FakeWorkspace* workspace;
    FakeClock* clock;

private:
    std::unique_ptr<AppContext> m_context;
};

}  // namespace dovra::test
