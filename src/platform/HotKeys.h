#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace dovra {

// System-wide hot keys. Modifier masks use the stored form: command 0x100,
// shift 0x200, option 0x800, control 0x1000. Key codes are the stored key codes
// (0 = A, 46 = M, 126 = Up Arrow).
class HotKeys {
public:
    struct HotKeyID {
        uint32_t signature = 0;
        uint32_t id = 0;
    };
    using Ref = uint64_t;
    // Called on the main thread for every press; the id is absent when the
    // event carries no readable hot-key id. Returns true when handled.
    using Handler = std::function<bool(std::optional<HotKeyID>)>;

    virtual ~HotKeys() = default;
    // False when the handler could not be installed.
    virtual bool installHandler(Handler handler) = 0;
    // Absent when the combination cannot be registered (for example because
    // another client holds it).
    virtual std::optional<Ref> registerHotKey(uint32_t keyCode, uint32_t modifiers, HotKeyID hotKeyId) = 0;
    virtual void unregisterHotKey(Ref ref) = 0;
};

}  // namespace dovra
