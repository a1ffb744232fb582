#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/HotKeys.h"

class QSocketNotifier;
typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace dovra {

// System-wide hot keys as passive key grabs on the root window of the X screen
// that the display name gives (":0.1" grabs on screen 1). The adapter keeps its
// own X connection; its events are read on the main loop when the connection's
// socket becomes readable.
class X11HotKeys final : public HotKeys {
public:
    // Connects to `displayName`, or to $DISPLAY when empty. Without a
    // connection every registration fails.
    explicit X11HotKeys(const QByteArray& displayName = {});
    ~X11HotKeys() override;

    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    bool installHandler(Handler handler) override;
    std::optional<Ref> registerHotKey(uint32_t keyCode, uint32_t modifiers, HotKeyID hotKeyId) override;
    void unregisterHotKey(Ref ref) override;

    // Handles one event read from the X connection (key presses and keyboard
    // mapping changes; others are ignored).
    void handleEvent(const xcb_generic_event_t* event);

    // The X key symbol of a stored key code; absent for codes without one.
    static std::optional<xcb_keysym_t> keySymbol(uint32_t keyCode);

private:
    struct Grab {
        xcb_keycode_t keycode;
        uint16_t modifiers;
    };
    struct Registration {
        uint32_t keyCode = 0;
        uint32_t modifiers = 0;
        HotKeyID hotKeyId;
        uint16_t xModifiers = 0;              // the stored mask in X modifier bits
        std::vector<xcb_keycode_t> keycodes;  // every keycode that produces the key symbol
        std::vector<Grab> grabs;              // the grabs this registration holds
    };

    void readModifierMapping();
    std::optional<uint16_t> xModifiersFor(uint32_t modifiers) const;
    std::vector<xcb_keycode_t> keycodesFor(xcb_keysym_t symbol) const;
    std::vector<uint16_t> lockVariants() const;
    // Grabs every keycode and lock variant; all or nothing.
    bool grab(Registration& registration);
    void ungrab(Registration& registration);
    // After a keyboard change: grabs again what now lies on other keys or masks.
    void regrabAll();
    // Waits until the server has handled every request sent so far, so that a
    // released combination is free for other clients once this returns.
    void sync();
    void drainEvents();
    void scheduleDrain();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_keySymbols = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_handler;
    std::map<Ref, Registration> m_registrations;
    Ref m_nextRef = 1;
    uint16_t m_superMask = XCB_MOD_MASK_4;
    uint16_t m_altMask = XCB_MOD_MASK_1;
    uint16_t m_numLockMask = XCB_MOD_MASK_2;
};

}  // namespace dovra
