#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/GammaTables.h"

namespace dovra::test {

// Per-display tables in memory; records every write.
class FakeGammaTables final : public GammaTables {
public:
    bool read(DisplayId id, GammaTable& table) override {
        ++reads;
        if (unreadable.count(id)) return false;
        auto it = tables.find(id);
        if (it == tables.end()) return false;
        table = it->second;
        return true;
    }
    bool write(DisplayId id, const GammaTable& table) override {
        writes.emplace_back(id, table);
        if (refused.count(id)) return false;
        tables[id] = table;
        return true;
    }

    std::map<DisplayId, GammaTable> tables;
    std::set<DisplayId> unreadable;
    std::set<DisplayId> refused;
    std::vector<std::pair<DisplayId, GammaTable>> writes;
    int reads = 0;
};

}  // namespace dovra::test
