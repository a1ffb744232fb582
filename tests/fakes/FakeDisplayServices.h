/*
 * Serves a test-filled list of virtual displays. The list call yields their ids up to the
 * capacity, and each per-display query looks the id up in that list. An unknown id reads as a
 * default display: zero numbers, not builtin, no name and an empty EDID. Setting error makes the
 * list call fail, and reconfigure fires the stored callbacks by hand.
 */
#pragma once

#include <map>

#include "fakes/FakeEdid.h"
#include "platform/DisplayServices.h"

namespace dovra::test {

// A list of virtual displays.
class FakeDisplayServices final : public DisplayServices {
public:
    struct VirtualDisplay {
        DisplayId id = 0;
        uint32_t vendor = 0;
        uint32_t model = 0;
        uint32_t serial = 0;
        bool builtin = false;
        // The output's EDID; when empty, one made from the numbers (none for 0/0/0).
        QByteArray edid{};
        QString name{};  // the output's name ("DP-1")
    };

    // Counts every call, failed ones included, so tests can check how often the list was fetched.
    // With three displays and a capacity of 2, only the first two ids come back.
    DisplayList activeDisplayList(uint32_t capacity) override {
        ++listCalls;
        if (error) return {{}, error};
        DisplayList list;
        for (const auto& d : displays) {
            if (list.ids.size() >= capacity) break;
            list.ids.push_back(d.id);
        }
        return list;
    }
    bool isBuiltin(DisplayId id) override { return find(id).builtin; }
    uint32_t vendorNumber(DisplayId id) override { return find(id).vendor; }
    uint32_t modelNumber(DisplayId id) override { return find(id).model; }
    uint32_t serialNumber(DisplayId id) override { return find(id).serial; }
    // A display given only its numbers gets the EDID fakeEdid builds from them, so it matches a
    // fake framebuffer display with the same numbers.
    QByteArray edid(DisplayId id) override {
        const VirtualDisplay d = find(id);
        return d.edid.isEmpty() ? fakeEdid(d.vendor, d.model, d.serial) : d.edid;
    }
    QString outputName(DisplayId id) override { return find(id).name; }
    // An explicit mainId wins; otherwise the first listed display is used, or 0 when the list is
    // empty.
    DisplayId mainDisplayId() override {
        if (mainId) return mainId;
        return displays.empty() ? 0 : displays.front().id;
    }
    void registerReconfigurationCallback(ReconfigurationCallback cb) override {
        callbacks.push_back(std::move(cb));
    }

    // Calls every registered callback, as the window system would.
    void reconfigure(DisplayId id, uint32_t flags = 0) {
        for (auto& cb : callbacks) cb(id, flags);
    }

    std::vector<VirtualDisplay> displays;
    std::optional<QString> error;
    DisplayId mainId = 0;  // 0: the first display
    std::vector<ReconfigurationCallback> callbacks;
    int listCalls = 0;

private:
    VirtualDisplay find(DisplayId id) const {
        for (const auto& d : displays)
            if (d.id == id) return d;
        return {};
    }
};

}  // namespace dovra::test
