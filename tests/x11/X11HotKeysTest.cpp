#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/X11HotKeys.h"
#include "support/EventLoop.h"
#include "support/FakeInput.h"
#include "support/Xvfb.h"
#include "support/XvfbServer.h"

using namespace dovra;

namespace {

constexpr uint32_t kSignature = 0x444F5652;
constexpr uint32_t kOptionCommand = 0x900;
constexpr uint16_t kSuperAlt = XCB_MOD_MASK_4 | XCB_MOD_MASK_1;

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool xdotoolKey(const QString& keys) { return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

bool xmodmap(const QString& expression) {
    return run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), expression});
}

// A second X client, to hold grabs the adapter competes for.
class OtherClient {
public:
    OtherClient() {
        m_c = xcb_connect(test::xvfbDisplay().constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
    }
    ~OtherClient() {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    xcb_keycode_t keycode(xcb_keysym_t symbol) {
        xcb_keycode_t* list = xcb_key_symbols_get_keycode(m_symbols, symbol);
        const xcb_keycode_t k = list ? list[0] : 0;
        std::free(list);
        return k;
    }
    // True when the server let this client grab the combination.
    bool grab(xcb_keycode_t keycode, uint16_t modifiers) {
        xcb_generic_error_t* error =
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 1, m_root, modifiers, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void ungrab(xcb_keycode_t keycode, uint16_t modifiers) {
        xcb_ungrab_key(m_c, keycode, m_root, modifiers);
        xcb_aux_sync();
    }
    // The modifier index (0 Shift ... 7 Mod5) that carries the keycode, or -1.
    int modifierOf(xcb_keycode_t keycode) {
        auto* reply = xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr);
        int found = -1;
        if (reply) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            for (int i = 0; i < 8 * reply->keycodes_per_modifier && found < 0; ++i)
                if (codes[i] == keycode) found = i / reply->keycodes_per_modifier;
            std::free(reply);
        }
        return found;
    }
    void refreshSymbols() {
        xcb_key_symbols_free(m_symbols);
        m_symbols = xcb_key_symbols_alloc(m_c);
    }

private:
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

// The four lock variants of a combination on the test server (NumLock is Mod2 there).
std::vector<uint16_t> lockVariants(uint16_t modifiers) {
    return {modifiers, uint16_t(modifiers | XCB_MOD_MASK_LOCK), uint16_t(modifiers | XCB_MOD_MASK_2),
            uint16_t(modifiers | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)};
}

// Puts a modifier key on the modifier the tests expect, unless the server's
// keymap already has it there (a bare server may lack the Super binding).
void ensureModifier(const char* keysymName, xcb_keysym_t keysym, int modifierIndex,
                    const char* modifierName) {
    OtherClient probe;
    if (probe.keycode(keysym) == 0) {
        ASSERT_TRUE(xmodmap(QStringLiteral("keycode any = %1").arg(keysymName)));
    }
    probe.refreshSymbols();
    const xcb_keycode_t k = probe.keycode(keysym);
    ASSERT_NE(k, 0);
    if (probe.modifierOf(k) == modifierIndex) return;
    ASSERT_TRUE(xmodmap(QStringLiteral("add %1 = %2").arg(modifierName, keysymName)));
    ASSERT_EQ(probe.modifierOf(k), modifierIndex);
}

class X11HotKeysTest : public ::testing::Test {
protected:
    // The server resets (dropping keymap changes, refusing connections for a
    // moment) whenever its last client leaves, so one connection stays open
    // for the whole suite; it waits out a reset started before the suite.
    static void SetUpTestSuite() {
        test::runUntil([] {
            if (s_keeper) xcb_disconnect(s_keeper);
            s_keeper = xcb_connect(test::xvfbDisplay().constData(), nullptr);
            return xcb_connection_has_error(s_keeper) == 0;
        });
        ensureModifier("Super_L", 0xffeb, 6, "mod4");
        ensureModifier("Alt_L", 0xffe9, 3, "mod1");
    }
    static void TearDownTestSuite() {
        xcb_disconnect(s_keeper);
        s_keeper = nullptr;
    }

    void SetUp() override {
        keys = std::make_unique<X11HotKeys>(test::xvfbDisplay());
        ASSERT_TRUE(keys->isConnected());
        ASSERT_TRUE(keys->installHandler([this](std::optional<HotKeys::HotKeyID> id) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            if (id) received.push_back(*id);
            return true;
        }));
    }

    // Presses `combination` and waits until the handler has seen one more press.
    bool pressAndWait(const QString& combination) {
        const size_t before = received.size();
        return xdotoolKey(combination) && test::runUntil([&] { return received.size() > before; });
    }

    static inline xcb_connection_t* s_keeper = nullptr;
    std::unique_ptr<X11HotKeys> keys;
    std::vector<HotKeys::HotKeyID> received;
};

struct DefaultBinding {
    uint32_t keyCode;
    uint32_t id;
    const char* press;
};

const DefaultBinding kDefaults[] = {
    {46, 0, "super+alt+m"},     {2, 1, "super+alt+d"},  {126, 2, "super+alt+Up"},
    {125, 3, "super+alt+Down"}, {45, 4, "super+alt+n"}, {35, 5, "super+alt+p"},
};

}  // namespace

TEST_F(X11HotKeysTest, TheSixDefaultsRegisterAndEachPressReachesItsId) {
    for (const auto& d : kDefaults)
        ASSERT_TRUE(keys->registerHotKey(d.keyCode, kOptionCommand, {kSignature, d.id})) << d.press;

    for (const auto& d : kDefaults) {
        ASSERT_TRUE(pressAndWait(QString::fromLatin1(d.press))) << d.press;
        EXPECT_EQ(received.back().id, d.id) << d.press;
        EXPECT_EQ(received.back().signature, kSignature);
    }
}

TEST_F(X11HotKeysTest, PressesArriveWithCapsLockOrNumLockOn) {
    ASSERT_TRUE(keys->registerHotKey(126, kOptionCommand, {kSignature, 2}));
    for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
        ASSERT_TRUE(xdotoolKey(QString::fromLatin1(lock)));
        EXPECT_TRUE(pressAndWait(QStringLiteral("super+alt+Up"))) << lock << " on";
        ASSERT_TRUE(xdotoolKey(QString::fromLatin1(lock)));  // off again
    }
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(X11HotKeysTest, EachStoredModifierMapsToItsXModifier) {
    struct Row {
        uint32_t keyCode;
        uint32_t modifiers;
        const char* press;
    };
    const Row rows[] = {
        {7, 0x100, "super+x"},       {8, 0x800, "alt+c"},         {9, 0x1000, "ctrl+v"},
        {11, 0x200, "shift+b"},      {0, 0x1200, "ctrl+shift+a"}, {49, 0x1b00, "ctrl+alt+shift+super+space"},
        {53, 0x1000, "ctrl+Escape"}, {18, 0x900, "super+alt+1"},
    };
    uint32_t id = 0;
    for (const Row& r : rows)
        ASSERT_TRUE(keys->registerHotKey(r.keyCode, r.modifiers, {kSignature, id++})) << r.press;
    id = 0;
    for (const Row& r : rows) {
        ASSERT_TRUE(pressAndWait(QString::fromLatin1(r.press))) << r.press;
        EXPECT_EQ(received.back().id, id++) << r.press;
    }
}

TEST_F(X11HotKeysTest, OnlyTheExactModifiersTrigger) {
    ASSERT_TRUE(keys->registerHotKey(46, kOptionCommand, {kSignature, 0}));
    ASSERT_TRUE(keys->registerHotKey(2, kOptionCommand, {kSignature, 1}));
    // Presses of the same key with fewer or more modifiers go to the focused window.
    for (const char* other : {"m", "super+m", "alt+m", "ctrl+super+alt+m", "shift+super+alt+m"})
        ASSERT_TRUE(xdotoolKey(QString::fromLatin1(other)));
    // The server delivers in order: once this press is in, the ones above would have been too.
    ASSERT_TRUE(pressAndWait(QStringLiteral("super+alt+d")));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, 1u);
}

TEST_F(X11HotKeysTest, KeysAndMasksWithoutAnXEquivalentDoNotRegister) {
    struct Row {
        uint32_t keyCode;
        uint32_t modifiers;
    };
    const Row rows[] = {{10, 0x900},         {127, 0x900}, {200, 0x900},
                        {0xFFFFFFFF, 0x900}, {46, 0x400},  {46, 0x10000}};
    for (const Row& r : rows)
        EXPECT_FALSE(keys->registerHotKey(r.keyCode, r.modifiers, {kSignature, 0}))
            << r.keyCode << "/" << std::hex << r.modifiers;
}

TEST_F(X11HotKeysTest, TheSameCombinationRegistersOnlyOnce) {
    const auto first = keys->registerHotKey(46, kOptionCommand, {kSignature, 0});
    ASSERT_TRUE(first);
    EXPECT_FALSE(keys->registerHotKey(46, kOptionCommand, {kSignature, 5}));
    // Another modifier set on the same key is a different combination.
    EXPECT_TRUE(keys->registerHotKey(46, 0x1000, {kSignature, 5}));

    keys->unregisterHotKey(*first);
    EXPECT_TRUE(keys->registerHotKey(46, kOptionCommand, {kSignature, 3}));
    ASSERT_TRUE(pressAndWait(QStringLiteral("super+alt+m")));
    EXPECT_EQ(received.back().id, 3u);
}

TEST_F(X11HotKeysTest, ACombinationHeldByAnotherClientFailsToRegister) {
    OtherClient other;
    const xcb_keycode_t up = other.keycode(0xff52);
    ASSERT_TRUE(other.grab(up, kSuperAlt));
    EXPECT_FALSE(keys->registerHotKey(126, kOptionCommand, {kSignature, 2}));
    // Other keys are unaffected.
    EXPECT_TRUE(keys->registerHotKey(125, kOptionCommand, {kSignature, 3}));
}

TEST_F(X11HotKeysTest, ARefusedLockVariantReleasesTheVariantsAlreadyGrabbed) {
    OtherClient other;
    const xcb_keycode_t up = other.keycode(0xff52);
    for (uint16_t held : lockVariants(kSuperAlt)) {
        ASSERT_TRUE(other.grab(up, held));
        EXPECT_FALSE(keys->registerHotKey(126, kOptionCommand, {kSignature, 2})) << "held " << held;
        other.ungrab(up, held);
        // Nothing of the failed registration stays behind.
        for (uint16_t variant : lockVariants(kSuperAlt)) {
            EXPECT_TRUE(other.grab(up, variant)) << "held " << held << ", variant " << variant;
            other.ungrab(up, variant);
        }
    }
}

TEST_F(X11HotKeysTest, UnregisterAndDestructionReleaseEveryGrab) {
    OtherClient other;
    const xcb_keycode_t m = other.keycode('m');
    const xcb_keycode_t d = other.keycode('d');
    const auto refM = keys->registerHotKey(46, kOptionCommand, {kSignature, 0});
    ASSERT_TRUE(refM);
    ASSERT_TRUE(keys->registerHotKey(2, kOptionCommand, {kSignature, 1}));
    for (uint16_t variant : lockVariants(kSuperAlt)) {
        EXPECT_FALSE(other.grab(m, variant)) << variant;
        EXPECT_FALSE(other.grab(d, variant)) << variant;
    }

    keys->unregisterHotKey(*refM);
    keys->unregisterHotKey(*refM);  // a second release is harmless
    for (uint16_t variant : lockVariants(kSuperAlt)) {
        EXPECT_TRUE(other.grab(m, variant)) << variant;
        other.ungrab(m, variant);
        EXPECT_FALSE(other.grab(d, variant)) << variant;
    }

    keys.reset();
    for (uint16_t variant : lockVariants(kSuperAlt)) {
        EXPECT_TRUE(other.grab(d, variant)) << variant;
        other.ungrab(d, variant);
    }
}

TEST_F(X11HotKeysTest, AKeyMovedToAnotherKeycodeIsGrabbedThere) {
    ASSERT_TRUE(keys->registerHotKey(46, kOptionCommand, {kSignature, 0}));
    OtherClient other;
    const xcb_keycode_t oldM = other.keycode('m');
    ASSERT_NE(oldM, 0);
    // Move M to a free keycode, as a layout switch does; put it back whatever happens.
    ASSERT_TRUE(xmodmap(QStringLiteral("keycode %1 = NoSymbol").arg(oldM)));
    ASSERT_TRUE(xmodmap(QStringLiteral("keycode any = m M")));
    other.refreshSymbols();
    const xcb_keycode_t newM = other.keycode('m');
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        if (newM) xmodmap(QStringLiteral("keycode %1 = NoSymbol").arg(newM));
        xmodmap(QStringLiteral("keycode %1 = m M").arg(oldM));
    });
    ASSERT_NE(newM, 0);
    ASSERT_NE(newM, oldM);

    // The adapter regrabs when it reads the mapping change from its connection.
    EXPECT_TRUE(test::runUntil([&] {
        const bool held = !other.grab(newM, kSuperAlt);
        if (!held) other.ungrab(newM, kSuperAlt);
        return held;
    }));
    ASSERT_TRUE(pressAndWait(QStringLiteral("super+alt+m")));
    EXPECT_EQ(received.back().id, 0u);
    // The old keycode is free again.
    EXPECT_TRUE(other.grab(oldM, kSuperAlt));
    other.ungrab(oldM, kSuperAlt);
}

// A layout switch that swaps two keys moves each hot key onto the other's keycode.
TEST_F(X11HotKeysTest, TwoKeysThatSwapPlacesAreBothGrabbedAtTheirNewPlaces) {
    ASSERT_TRUE(keys->registerHotKey(46, kOptionCommand, {kSignature, 0}));  // M
    ASSERT_TRUE(keys->registerHotKey(45, kOptionCommand, {kSignature, 1}));  // N
    OtherClient other;
    const xcb_keycode_t m = other.keycode('m'), n = other.keycode('n');
    ASSERT_TRUE(m && n);
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        xmodmap(QStringLiteral("keycode %1 = m M").arg(m));
        xmodmap(QStringLiteral("keycode %1 = n N").arg(n));
    });
    // Two changes, as a tool that writes one key at a time makes them.
    ASSERT_TRUE(xmodmap(QStringLiteral("keycode %1 = n N").arg(m)));
    ASSERT_TRUE(xmodmap(QStringLiteral("keycode %1 = m M").arg(n)));

    // Both keycodes are held before the adapter reads the changes too (each by
    // the other hot key): they count once it has read them.
    test::drainEvents();
    const auto held = [&](xcb_keycode_t k) {
        const bool free = other.grab(k, kSuperAlt);
        if (free) other.ungrab(k, kSuperAlt);
        return !free;
    };
    EXPECT_TRUE(held(m) && held(n)) << "m " << held(m) << ", n " << held(n);
    ASSERT_TRUE(pressAndWait(QStringLiteral("super+alt+m")));
    EXPECT_EQ(received.back().id, 0u);
    ASSERT_TRUE(pressAndWait(QStringLiteral("super+alt+n")));
    EXPECT_EQ(received.back().id, 1u);
}

// Every switch to another keyboard, and the first key a tool such as xdotool
// types, announces a keyboard change to every client. A chord typed while the
// adapter handles one must still arrive: here another client announces a
// change (a key's symbols written again as they are) before each chord.
TEST_F(X11HotKeysTest, ChordsTypedWhileAKeyboardChangeIsHandledAllArrive) {
    ASSERT_TRUE(keys->registerHotKey(46, kOptionCommand, {kSignature, 0}));
    constexpr int kChords = 300;
    OtherClient symbols;
    const xcb_keycode_t super = symbols.keycode(0xffeb), alt = symbols.keycode(0xffe9), m = symbols.keycode('m');
    const xcb_keycode_t spare = symbols.keycode(0xffc9);  // F12
    ASSERT_TRUE(super && alt && m && spare);

    std::thread typist([&] {
        xcb_connection_t* c = xcb_connect(test::xvfbDisplay().constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        test::FakeInput input(c, root);
        xcb_get_keyboard_mapping_reply_t* mapping =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, spare, 1), nullptr);
        for (int i = 0; mapping && input.available() && i < kChords; ++i) {
            xcb_change_keyboard_mapping(c, 1, spare, mapping->keysyms_per_keycode,
                                        xcb_get_keyboard_mapping_keysyms(mapping));
            for (xcb_keycode_t k : {super, alt, m}) input.pressKey(k);
            for (xcb_keycode_t k : {m, alt, super}) input.releaseKey(k);
            // Until the server has handled the chord, so that chords and changes interleave with the adapter's work.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        std::free(mapping);
        xcb_disconnect(c);
    });
    test::runUntil([&] { return received.size() >= size_t(kChords); }, 30000);
    typist.join();
    test::drainEvents();
    EXPECT_EQ(received.size(), size_t(kChords));
}

// Dovra on ":N.1" grabs on screen 1's root window: with the pointer on that
// screen, key presses go to that screen's root, and so to the grab.
TEST(X11HotKeysOnAnotherScreen, PressesArriveWhileThePointerIsOnTheScreenOfTheDisplay) {
    test::XvfbServer server;
    ASSERT_TRUE(server.start(2));
    X11HotKeys keys(server.display() + ".1");
    ASSERT_TRUE(keys.isConnected());
    std::vector<HotKeys::HotKeyID> received;
    ASSERT_TRUE(keys.installHandler([&received](std::optional<HotKeys::HotKeyID> id) {
        if (id) received.push_back(*id);
        return true;
    }));
    // Ctrl+V: a bare server's keymap has Control where the stored mask expects it.
    ASSERT_TRUE(keys.registerHotKey(9, 0x1000, {kSignature, 7}));

    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.display()));
    xdotool.setProcessEnvironment(env);
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--screen"),
                                              QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("10"),
                                              QStringLiteral("key"), QStringLiteral("ctrl+v")});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    ASSERT_EQ(xdotool.exitCode(), 0);
    ASSERT_TRUE(test::runUntil([&] { return !received.empty(); })) << "the press never reached the grab";
    EXPECT_EQ(received[0].id, 7u);
}

TEST(X11HotKeysWithoutServer, EverythingFailsQuietly) {
    X11HotKeys keys(QByteArrayLiteral(":9999"));
    EXPECT_FALSE(keys.isConnected());
    EXPECT_FALSE(keys.installHandler([](auto) { return true; }));
    EXPECT_FALSE(keys.registerHotKey(46, kOptionCommand, {kSignature, 0}));
    keys.unregisterHotKey(1);
}
