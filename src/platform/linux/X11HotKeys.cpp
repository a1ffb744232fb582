/*
 * Registers system-wide hot keys as passive key grabs on one X root window over a private xcb
 * connection, and passes matching presses to a single installed handler. A registration turns its
 * stored key code into an X key symbol through a fixed table, then into every keycode that
 * currently produces that symbol, and turns its stored modifier mask into X modifier bits; each
 * keycode is grabbed once per Caps Lock and Num Lock combination. A socket notifier and zero-delay
 * timers drain events on the Qt main loop, where presses are matched against the registrations and
 * keyboard mapping changes rebuild the symbol table, the modifier masks and whichever grabs moved.
 * Registration works only after the constructor has connected.
 */
#include "platform/linux/X11HotKeys.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <utility>

#include "core/Log.h"
#include "platform/linux/XcbConnection.h"

namespace dovra {

namespace {

// Stored modifier masks.
constexpr uint32_t kCommand = 0x100;
constexpr uint32_t kShift = 0x200;
constexpr uint32_t kOption = 0x800;
constexpr uint32_t kControl = 0x1000;

// X key symbols (X11/keysymdef.h).
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kTab = 0xff09;
constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kLeft = 0xff51;
constexpr xcb_keysym_t kUp = 0xff52;
constexpr xcb_keysym_t kRight = 0xff53;
constexpr xcb_keysym_t kDown = 0xff54;
// Used only to find which Mod1..Mod5 bit the server gives Num Lock, so that the lock can be
// ignored when matching.
constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kAltL = 0xffe9;
constexpr xcb_keysym_t kAltR = 0xffea;
constexpr xcb_keysym_t kSuperL = 0xffeb;
constexpr xcb_keysym_t kSuperR = 0xffec;

// The stored key codes are positions on the keyboard; each maps to the symbol
// that position carries on a US layout (letters by their lower-case symbol).
constexpr std::array<std::pair<uint32_t, xcb_keysym_t>, 44> kKeySymbols{{
    {0, 'a'},     {1, 's'},      {2, 'd'},     {3, 'f'},   {4, 'h'},  {5, 'g'},   {6, 'z'},  {7, 'x'},
    {8, 'c'},     {9, 'v'},      {11, 'b'},    {12, 'q'},  {13, 'w'}, {14, 'e'},  {15, 'r'}, {16, 'y'},
    {17, 't'},    {18, '1'},     {19, '2'},    {20, '3'},  {21, '4'}, {22, '6'},  {23, '5'}, {25, '9'},
    {26, '7'},    {28, '8'},     {29, '0'},    {31, 'o'},  {32, 'u'}, {34, 'i'},  {35, 'p'}, {36, kReturn},
    {37, 'l'},    {38, 'j'},     {40, 'k'},    {45, 'n'},  {46, 'm'}, {48, kTab}, {49, ' '}, {53, kEscape},
    {123, kLeft}, {124, kRight}, {125, kDown}, {126, kUp},
}};

// Modifier bits that take part in matching a press; the rest are pointer buttons.
constexpr uint16_t kKeyboardModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                        XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                        XCB_MOD_MASK_5;

}  // namespace

// Linear scan of the table; codes it skips, such as 10 or 24, give no symbol, and registerHotKey
// then refuses them.
std::optional<xcb_keysym_t> X11HotKeys::keySymbol(uint32_t keyCode) {
    for (const auto& [code, symbol] : kKeySymbols)
        if (code == keyCode) return symbol;
    return std::nullopt;
}

X11HotKeys::X11HotKeys(const QByteArray& displayName) {
    int screenNumber = 0;
    // An empty name passes null, so xcb_connect reads $DISPLAY; screenNumber receives the screen
    // the name selects, 1 for ":0.1".
    xcb_connection_t* c =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // xcb_connect returns a connection object even when it fails, so the error is tested on it and
    // it is still disconnected.
    if (xcb_connection_has_error(c)) {
        qCWarning(lcHotkeys) << "cannot connect to the X server; hot keys are unavailable";
        xcb_disconnect(c);
        return;
    }
    // The root of the screen Dovra runs on: a grab on another screen's root
    // sees presses only while the pointer is on that screen.
    const xcb_screen_t* screen = XcbConnection::screen(c, screenNumber);
    if (!screen) {
        qCWarning(lcHotkeys).noquote()
            << QStringLiteral("the X server has no screen %1; hot keys are unavailable").arg(screenNumber);
        xcb_disconnect(c);
        return;
    }
    // The connection is kept only once both checks pass; installHandler, registerHotKey and the
    // destructor test it to know whether the adapter works.
    m_connection = c;
    m_root = screen->root;
    // The symbol table must exist before readModifierMapping, which looks up the symbols on each
    // modifier key through it.
    m_keySymbols = xcb_key_symbols_alloc(c);
    readModifierMapping();

    // The notifier is the lambda's context object, so destroying it also disconnects the callback.
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { drainEvents(); });
    // Replies read during setup may have brought events into xcb's queue that the socket will not
    // announce again, so a drain is queued at once.
    scheduleDrain();
}

X11HotKeys::~X11HotKeys() {
    // The notifier goes first: it is the context of both the socket callback and any queued
    // zero-delay drain, so none of them runs during teardown.
    m_notifier.reset();
    if (!m_connection) return;
    for (auto& [ref, registration] : m_registrations) ungrab(registration);
    sync();
    xcb_key_symbols_free(m_keySymbols);
    xcb_disconnect(m_connection);
}

// Fails without a connection; a later call replaces the earlier handler.
bool X11HotKeys::installHandler(Handler handler) {
    if (!m_connection) return false;
    m_handler = std::move(handler);
    return true;
}

std::optional<HotKeys::Ref> X11HotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers,
                                                       HotKeyID hotKeyId) {
    if (!m_connection) return std::nullopt;
    const auto symbol = keySymbol(keyCode);
    const auto xModifiers = xModifiersFor(modifiers);
    // For example a mask with a bit outside the four stored ones, or key code 10, gives no
    // registration.
    if (!symbol || !xModifiers) return std::nullopt;

    Registration registration{keyCode, modifiers, hotKeyId, *xModifiers, keycodesFor(*symbol), {}};
    // An empty list means no key on the current layout produces the symbol.
    if (registration.keycodes.empty()) return std::nullopt;
    // The server lets a client grab a combination it already holds, so clashes
    // between our own registrations are caught here.
    for (const auto& [ref, other] : m_registrations) {
        // Only equal X masks clash: the same key with Shift added is a separate combination.
        if (other.xModifiers != registration.xModifiers) continue;
        for (xcb_keycode_t k : registration.keycodes)
            if (std::find(other.keycodes.begin(), other.keycodes.end(), k) != other.keycodes.end())
                return std::nullopt;
    }
    const bool grabbed = grab(registration);
    // Waiting for the grab replies may have queued events the socket will not announce again.
    scheduleDrain();
    if (!grabbed) return std::nullopt;

    // Refs are handed out in increasing order starting at 1; a failed registration uses none.
    const Ref ref = m_nextRef++;
    m_registrations.emplace(ref, std::move(registration));
    return ref;
}

void X11HotKeys::unregisterHotKey(Ref ref) {
    const auto it = m_registrations.find(ref);
    // An unknown or already removed ref is ignored.
    if (it == m_registrations.end()) return;
    ungrab(it->second);
    sync();
    m_registrations.erase(it);
    // sync waited for a reply, which may have queued events the socket will not announce.
    scheduleDrain();
}

void X11HotKeys::handleEvent(const xcb_generic_event_t* event) {
    // The top bit of response_type marks an event sent by another client; masking it handles those
    // like server events.
    switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // Caps Lock, Num Lock and pointer-button bits are dropped, so Control+A pressed with
            // Num Lock on Mod2 (state Control|Mod2) matches a registration whose xModifiers is
            // Control.
            const uint16_t state = press->state & kKeyboardModifiers & ~(XCB_MOD_MASK_LOCK | m_numLockMask);
            std::optional<HotKeyID> matched;
            // The first match wins; registerHotKey keeps two registrations from sharing a keycode
            // and mask.
            for (const auto& [ref, registration] : m_registrations) {
                const auto& keycodes = registration.keycodes;
                if (registration.xModifiers == state &&
                    std::find(keycodes.begin(), keycodes.end(), press->detail) != keycodes.end()) {
                    matched = registration.hotKeyId;
                    break;
                }
            }
            // The handler may change the registrations, so it runs after the scan.
            if (matched && m_handler) m_handler(matched);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            // Only keyboard and modifier mapping changes can move keys or masks; pointer button
            // changes leave the grabs as they are.
            if (change->request == XCB_MAPPING_POINTER) break;
            regrabAll();
            break;
        }
        default: break;
    }
}

void X11HotKeys::readModifierMapping() {
    // The usual assignments are set first so that a failed reply leaves Super on Mod4, Alt on Mod1
    // and Num Lock on Mod2.
    m_superMask = XCB_MOD_MASK_4;
    m_altMask = XCB_MOD_MASK_1;
    m_numLockMask = XCB_MOD_MASK_2;
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!reply) return;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    // The reply holds 8 rows of perModifier keycodes in the order Shift, Lock, Control,
    // Mod1..Mod5.
    const int perModifier = reply->keycodes_per_modifier;
    // Which of Mod1..Mod5 carries a key symbol; the first match wins.
    auto maskOf = [&](std::initializer_list<xcb_keysym_t> symbols) -> std::optional<uint16_t> {
        // Rows 3 to 7 are Mod1 to Mod5, and the row index is also the bit number: a symbol found
        // in row 4 (Mod2) gives 1 << 4 = 0x10.
        for (int mod = 3; mod < 8; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t k = keycodes[mod * perModifier + i];
                // Zero fills the unused slots of a row.
                if (k == 0) continue;
                // Columns 0 to 3 hold the plain and shifted symbols of the first two groups, so a
                // key that carries the symbol only when shifted still counts.
                for (int column = 0; column < 4; ++column) {
                    const xcb_keysym_t s = xcb_key_symbols_get_keysym(m_keySymbols, k, column);
                    if (std::find(symbols.begin(), symbols.end(), s) != symbols.end())
                        return uint16_t(1u << mod);
                }
            }
        }
        return std::nullopt;
    };
    m_superMask = maskOf({kSuperL, kSuperR}).value_or(XCB_MOD_MASK_4);
    m_altMask = maskOf({kAltL, kAltR}).value_or(XCB_MOD_MASK_1);
    m_numLockMask = maskOf({kNumLock}).value_or(XCB_MOD_MASK_2);
}

std::optional<uint16_t> X11HotKeys::xModifiersFor(uint32_t modifiers) const {
    // Any bit outside the four stored masks makes the whole combination untranslatable; 0x400, for
    // example, gives nothing.
    if (modifiers & ~(kCommand | kShift | kOption | kControl)) return std::nullopt;
    uint16_t x = 0;
    // Command and Option go to whichever ModN bits the current mapping gives Super and Alt;
    // Control and Shift have fixed bits.
    if (modifiers & kCommand) x |= m_superMask;
    if (modifiers & kOption) x |= m_altMask;
    if (modifiers & kControl) x |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kShift) x |= XCB_MOD_MASK_SHIFT;
    return x;
}

std::vector<xcb_keycode_t> X11HotKeys::keycodesFor(xcb_keysym_t symbol) const {
    std::set<xcb_keycode_t> found;
    // The library returns a malloc'ed list ended by XCB_NO_SYMBOL, or null when no key has the
    // symbol; the set drops repeats and sorts, so regrabAll can compare two lists with ==.
    if (xcb_keycode_t* list = xcb_key_symbols_get_keycode(m_keySymbols, symbol)) {
        for (const xcb_keycode_t* k = list; *k != XCB_NO_SYMBOL; ++k) found.insert(*k);
        std::free(list);
    }
    return {found.begin(), found.end()};
}

std::vector<uint16_t> X11HotKeys::lockVariants() const {
    // With Num Lock on Mod2 this gives 0, Lock, Mod2 and Lock|Mod2, so a press matches whatever
    // state the lock keys are in; the set drops repeats and sorts.
    const std::set<uint16_t> variants{0, XCB_MOD_MASK_LOCK, m_numLockMask,
                                      uint16_t(XCB_MOD_MASK_LOCK | m_numLockMask)};
    return {variants.begin(), variants.end()};
}

bool X11HotKeys::grab(Registration& registration) {
    struct Pending {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    std::vector<Pending> pending;
    for (xcb_keycode_t k : registration.keycodes) {
        for (uint16_t variant : lockVariants()) {
            // One grab per keycode and lock variant: a symbol on two keycodes needs 8 grabs.
            const Grab g{k, uint16_t(registration.xModifiers | variant)};
            // All grabs are sent before any is checked, so the batch costs one wait for the server
            // rather than one per grab.
            pending.push_back({g, xcb_grab_key_checked(m_connection, 1, m_root, g.modifiers, g.keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    bool refused = false;
    for (const Pending& p : pending) {
        // xcb_request_check waits for the server; a non-null result is that request's error, such
        // as another client already holding the combination.
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(m_connection, p.cookie)}) {
            refused = true;
            qCDebug(lcHotkeys) << "grab of keycode" << p.grab.keycode << "modifiers" << p.grab.modifiers
                               << "refused with error" << error->error_code;
        } else {
            // Only grabs the server accepted are recorded, so the ungrab below releases exactly
            // those.
            registration.grabs.push_back(p.grab);
        }
    }
    if (refused) {
        // Releasing the accepted part and waiting keeps the all-or-nothing rule: a refused
        // registration holds no grab.
        ungrab(registration);
        sync();
    }
    return !refused;
}

void X11HotKeys::ungrab(Registration& registration) {
    // These releases are neither checked nor flushed here; callers sync or flush afterwards.
    for (const Grab& g : registration.grabs) xcb_ungrab_key(m_connection, g.keycode, m_root, g.modifiers);
    registration.grabs.clear();
}

void X11HotKeys::regrabAll() {
    // Taken before the new mapping is read, since Num Lock may now sit on another ModN bit, which
    // changes every grab.
    const std::vector<uint16_t> variantsBefore = lockVariants();
    // The table caches the old mapping, so it is rebuilt before keycodes are looked up again.
    xcb_key_symbols_free(m_keySymbols);
    m_keySymbols = xcb_key_symbols_alloc(m_connection);
    readModifierMapping();
    const bool sameVariants = lockVariants() == variantsBefore;
    // Every moved grab is released before any is taken again: a layout switch
    // may swap two keys, and releasing one grab after taking the other would
    // release the combination just taken.
    std::vector<Registration*> moved;
    for (auto& [ref, registration] : m_registrations) {
        const auto symbol = keySymbol(registration.keyCode);
        const uint16_t xModifiers = xModifiersFor(registration.modifiers).value_or(0);
        std::vector<xcb_keycode_t> keycodes = symbol ? keycodesFor(*symbol) : std::vector<xcb_keycode_t>{};
        // A grab that stays as it was is kept: released and taken again, it would
        // miss a chord typed meanwhile, and every switch between two keyboards
        // (or the first key a tool types) announces a keyboard change.
        if (sameVariants && !registration.grabs.empty() && xModifiers == registration.xModifiers &&
            keycodes == registration.keycodes)
            continue;
        ungrab(registration);
        registration.xModifiers = xModifiers;
        registration.keycodes = std::move(keycodes);
        moved.push_back(&registration);
    }
    for (Registration* registration : moved) {
        // A combination lost to another client stays registered but silent.
        if (!grab(*registration)) {
            qCWarning(lcHotkeys) << "hot key" << registration->hotKeyId.id << "lost after a keyboard change";
            // With no keycodes the registration matches no press and clashes with no new one; its
            // empty grabs make the next mapping change try it again.
            registration->keycodes.clear();
        }
    }
    // Sends any release still buffered, which happens when nothing was grabbed afterwards.
    xcb_flush(m_connection);
}

void X11HotKeys::sync() {
    // The input-focus reply arrives only after the server has handled every earlier request, which
    // is all that is wanted here; the reply itself is freed unread.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11HotKeys::drainEvents() {
    // xcb_poll_for_event does not block: it reads what the socket holds and returns null once the
    // queue is empty.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
    // The notifier is disabled once, so the warning is logged a single time and the dead socket
    // stops waking the loop.
    if (xcb_connection_has_error(m_connection) && m_notifier && m_notifier->isEnabled()) {
        qCWarning(lcHotkeys) << "the X connection failed; hot keys stop working";
        m_notifier->setEnabled(false);
    }
}

void X11HotKeys::scheduleDrain() {
    // The zero-delay timer runs on the next pass of the event loop; with the notifier as context,
    // destroying the notifier cancels it.
    if (m_notifier) QTimer::singleShot(0, m_notifier.get(), [this] { drainEvents(); });
}

}  // namespace dovra
