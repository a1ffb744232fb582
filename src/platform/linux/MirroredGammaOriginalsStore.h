#pragma once

#include <memory>

#include "platform/GammaOriginalsStore.h"

namespace dovra {

// Keeps the originals in two stores: a durable one (the state file) and one
// that lives as long as the session (under $XDG_RUNTIME_DIR), so that a kill
// after the durable one could not be written (a full disk, a read-only or
// blocked state folder) still leaves the true originals to the next start
// while the ramps they undo can still be on the screens. Either store may
// fail on its own; what is kept counts as kept when one of them holds it.
class MirroredGammaOriginalsStore final : public GammaOriginalsStore {
public:
    // `session` may be null: then only the durable store is used.
    MirroredGammaOriginalsStore(std::unique_ptr<GammaOriginalsStore> durable,
                                std::unique_ptr<GammaOriginalsStore> session);

    // Both stores' entries, one per display key: the durable store's where both
    // hold one (they were written together), the session store's for the keys
    // only it could keep.
    std::vector<Entry> load() override;
    // True when at least one of the stores kept the entries.
    bool save(const std::vector<Entry>& entries) override;
    void clear() override;

private:
    std::unique_ptr<GammaOriginalsStore> m_durable;
    std::unique_ptr<GammaOriginalsStore> m_session;
};

}  // namespace dovra
