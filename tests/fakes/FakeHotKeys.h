/*
 * Stands in for the system hot-key service. registerHotKey hands out increasing refs and refuses a
 * key-and-modifier pair that another client holds (taken) or that is already registered here.
 * press calls the installed handler, as the system would on a key press.
 */
#pragma once

#include <map>
#include <set>
#include <utility>

#include "platform/HotKeys.h"

namespace dovra::test {

// Records registrations and fires presses.
class FakeHotKeys final : public HotKeys {
public:
    struct Registration {
        uint32_t keyCode;
        uint32_t modifiers;
        HotKeyID hotKeyId;
    };

    bool installHandler(Handler h) override {
        handler = std::move(h);
        return true;
    }
    // Both refusals return no ref but still count as a call. With nextRef at 1, the first two
    // successes get refs 1 and 2.
    std::optional<Ref> registerHotKey(uint32_t keyCode, uint32_t modifiers, HotKeyID id) override {
        ++registerCalls;
        if (taken.count({keyCode, modifiers})) return std::nullopt;
        for (const auto& [ref, r] : registered)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return std::nullopt;
        const Ref ref = nextRef++;
        registered[ref] = {keyCode, modifiers, id};
        return ref;
    }
    void unregisterHotKey(Ref ref) override {
        ++unregisterCalls;
        registered.erase(ref);
    }

    // Delivers a press of the registered hot key with this identifier.
    bool press(uint32_t id, uint32_t signature = 0x444F5652) {
        // False when no handler has been installed; otherwise whatever the handler returns.
        return handler && handler(HotKeyID{signature, id});
    }

    Handler handler;
    std::map<Ref, Registration> registered;
    std::set<std::pair<uint32_t, uint32_t>> taken;  // held by another client
    Ref nextRef = 1;
    int registerCalls = 0;
    int unregisterCalls = 0;
};

}  // namespace dovra::test
