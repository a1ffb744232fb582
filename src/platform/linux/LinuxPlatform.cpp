/*
 * Builds the Linux Platform from its adapters. Display services and gamma tables come first; when
 * either create call fails, the whole platform is absent and that call has filled in `error`. The
 * remaining adapters are then created. Gamma originals go to a durable store and, when there is a
 * session directory, to a session store that mirrors it.
 */
#include "platform/linux/LinuxPlatform.h"

#include "BuildConfig.h"
#include "platform/linux/BacklightPanelBrightness.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/EdidDisplayRegistry.h"
#include "platform/linux/FileGammaOriginalsStore.h"
#include "platform/linux/FeedUpdater.h"
#include "platform/linux/FilePreferences.h"
#include "platform/linux/LinuxCrashReporter.h"
#include "platform/linux/MirroredGammaOriginalsStore.h"
#include "platform/linux/QtPositioningLocation.h"
#include "platform/linux/RandrDisplayServices.h"
#include "platform/linux/RandrGammaTables.h"
#include "platform/linux/SysfsFramebufferI2C.h"
#include "platform/linux/SysfsPowerSources.h"
#include "platform/linux/X11HotKeys.h"
#include "platform/linux/XDisplayIdentity.h"
#include "platform/linux/XdgAutostartLoginItem.h"

namespace dovra {

std::optional<Platform> makeLinuxPlatform(const XDisplayIdentity& display, QString* error) {
    Platform p;
    p.displayServices = RandrDisplayServices::create(error);
    if (!p.displayServices) return std::nullopt;
    p.gammaTables = RandrGammaTables::create(error);
    if (!p.gammaTables) return std::nullopt;
    // Both stores use the same file name, derived from the display, so each display keeps its own
    // originals in either place.
    const QString originalsFile = FileGammaOriginalsStore::fileNameFor(display);
    const QString sessionDirectory = FileGammaOriginalsStore::sessionDirectory();
    auto durable = std::make_unique<FileGammaOriginalsStore>(QString(), originalsFile);
    // An empty session directory leaves the session store null, which the mirrored store takes as
    // durable-only.
    auto session = sessionDirectory.isEmpty()
                       ? nullptr
                       : std::make_unique<FileGammaOriginalsStore>(sessionDirectory, originalsFile);
    // Runs while both stores can still be reached here, before they are moved into the mirror.
    FileGammaOriginalsStore::takeOverLegacyFiles(*durable, session.get());
    p.gammaOriginalsStore =
        std::make_unique<MirroredGammaOriginalsStore>(std::move(durable), std::move(session));
    // The registry gets a separate RandrDisplayServices instance from the one held in
    // p.displayServices.
    p.displayRegistry = std::make_unique<EdidDisplayRegistry>(RandrDisplayServices::create());
    p.preferences = std::make_unique<FilePreferences>();
    p.framebufferI2C = std::make_unique<SysfsFramebufferI2C>();
    p.panelBrightness = std::make_unique<BacklightPanelBrightness>();
    p.powerSources = std::make_unique<SysfsPowerSources>();
    p.hotKeys = std::make_unique<X11HotKeys>();
    p.location = std::make_unique<QtPositioningLocation>();
    p.crashReporter = std::make_unique<LinuxCrashReporter>(QStringLiteral(DOVRA_CRASH_DSN));
    p.loginItem = std::make_unique<XdgAutostartLoginItem>();
    p.updater = std::make_unique<FeedUpdater>(QUrl(QStringLiteral(DOVRA_UPDATE_FEED)),
                                              QStringLiteral(DOVRA_SHORT_VERSION));
    p.workspace = std::make_unique<DesktopWorkspace>();
    return p;
}

}  // namespace dovra
