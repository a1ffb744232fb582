#pragma once

#include <QString>

#include <vector>

#include "platform/GammaTables.h"

namespace dovra {

// Keeps the original ramps of the displays the gamma service has written, so
// that a run that ends without restoring them (a kill, a crash) leaves them to
// the next one, which would otherwise read its own dimmed output as original.
class GammaOriginalsStore {
public:
    struct Entry {
        QString displayKey;  // the display's persistent key
        RawGammaRamp ramp;
        bool operator==(const Entry&) const = default;
    };

    virtual ~GammaOriginalsStore() = default;
    // What an earlier run left; empty when it restored everything (or never ran).
    // Entries that cannot be read are left out.
    virtual std::vector<Entry> load() = 0;
    // Replaces what is kept, whole and at once; false when it could not be written.
    virtual bool save(const std::vector<Entry>& entries) = 0;
    // Forgets everything kept: the originals are on the screens again.
    virtual void clear() = 0;
};

}  // namespace dovra
