#pragma once

#include <vector>

#include "platform/GammaOriginalsStore.h"

namespace dovra::test {

// Keeps the entries in memory; `kept` is what a later run would load.
class FakeGammaOriginalsStore final : public GammaOriginalsStore {
public:
    std::vector<Entry> load() override { return kept; }
    bool save(const std::vector<Entry>& entries) override {
        ++saves;
        if (failing) return false;
        kept = entries;
        return true;
    }
    void clear() override {
        ++clears;
        kept.clear();
    }

    std::vector<Entry> kept;
    bool failing = false;
    int saves = 0;
    int clears = 0;
};

}  // namespace dovra::test
