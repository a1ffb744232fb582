#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/GammaRamp.h"
#include "platform/GammaTables.h"

namespace dovra::test {

// Per-display tables in memory; records every write. A display shows `tables`,
// or a ramp of its own length when `ramps` has one for it; any other has a
// 256-level ramp that cannot be read. A display in `withoutCrtc` has no ramp at
// all for now (an output switched off): it can be neither read nor written, as
// the platform has it.
class FakeGammaTables final : public GammaTables {
public:
    bool read(DisplayId id, GammaTable& table, RawGammaRamp& ramp) override {
        ++reads;
        if (unreadable.count(id) || withoutCrtc.count(id)) return false;
        if (const auto r = ramps.find(id); r != ramps.end()) {
            ramp = r->second;
            table = GammaRamp::toTable(ramp);
            return true;
        }
        const auto it = tables.find(id);
        if (it == tables.end()) return false;
        table = it->second;
        ramp = {GammaRamp::toLevels(table.red, GammaTable::kSize),
                GammaRamp::toLevels(table.green, GammaTable::kSize),
                GammaRamp::toLevels(table.blue, GammaTable::kSize)};
        handedOut[id] = {ramp, table};
        return true;
    }
    size_t rampSize(DisplayId id) override {
        if (withoutCrtc.count(id)) return 0;
        if (const auto r = ramps.find(id); r != ramps.end()) return r->second.size();
        return GammaTable::kSize;
    }
    bool write(DisplayId id, const GammaTable& table) override {
        writes.emplace_back(id, table);
        if (refused.count(id) || withoutCrtc.count(id)) return false;
        tables[id] = table;
        shownLog.emplace_back(id, table);
        if (const auto r = ramps.find(id); r != ramps.end()) {
            const size_t n = r->second.size();
            r->second = {GammaRamp::toLevels(table.red, n), GammaRamp::toLevels(table.green, n),
                         GammaRamp::toLevels(table.blue, n)};
        }
        return true;
    }
    bool writeRamp(DisplayId id, const RawGammaRamp& ramp) override {
        rampWrites.emplace_back(id, ramp);
        if (refused.count(id) || withoutCrtc.count(id)) return false;
        if (const auto r = ramps.find(id); r != ramps.end())
            r->second = GammaRamp::resized(ramp, r->second.size());
        // A ramp written back as it was read shows the very table it was read from.
        const auto out = handedOut.find(id);
        tables[id] = out != handedOut.end() && out->second.first == ramp ? out->second.second
                                                                         : GammaRamp::toTable(ramp);
        shownLog.emplace_back(id, tables[id]);
        return true;
    }

    std::map<DisplayId, GammaTable> tables;
    std::map<DisplayId, RawGammaRamp> ramps;
    std::set<DisplayId> unreadable;
    std::set<DisplayId> refused;
    std::set<DisplayId> withoutCrtc;
    std::vector<std::pair<DisplayId, GammaTable>> writes;
    std::vector<std::pair<DisplayId, RawGammaRamp>> rampWrites;
    // What each accepted write, of a table or a ramp, put on the display, in order.
    std::vector<std::pair<DisplayId, GammaTable>> shownLog;
    int reads = 0;

private:
    std::map<DisplayId, std::pair<RawGammaRamp, GammaTable>> handedOut;
};

}  // namespace dovra::test
