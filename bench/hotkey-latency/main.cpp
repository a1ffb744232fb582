// Time from a key press entering the X11 hot-key adapter to the DDC/CI frame
// reaching the bus, over 200 Brightness Up/Down presses on one external
// monitor. Target: median under 2 ms. Needs an X server (run it under
// bench/with-xvfb.sh). --short presses 10 times: it shows that the steps still
// work, not the figures.
#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "automation/HotkeyManager.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "platform/linux/X11HotKeys.h"
#include "support/EventLoop.h"

using namespace dovra;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr xcb_keysym_t kUp = 0xff52;
constexpr xcb_keysym_t kDown = 0xff54;

xcb_keycode_t keycodeOf(xcb_key_symbols_t* symbols, xcb_keysym_t symbol) {
    xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, symbol);
    const xcb_keycode_t k = list ? list[0] : 0;
    std::free(list);
    return k;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool brief = app.arguments().contains(QStringLiteral("--short"));
    const int presses = brief ? 10 : 200;
    const int warmUp = brief ? 1 : 5;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("hotkey-latency: no DISPLAY; run it under bench/with-xvfb.sh\n");
        return 0;
    }

    // Key codes of the arrows on this server, looked up as the adapter does. The
    // connection stays open: a server whose last client leaves resets and
    // refuses connections for a moment.
    xcb_connection_t* lookup = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(lookup)) {
        std::fprintf(stderr, "hotkey-latency: cannot connect to the X server\n");
        return 1;
    }
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(lookup);
    const xcb_keycode_t upKey = keycodeOf(symbols, kUp);
    const xcb_keycode_t downKey = keycodeOf(symbols, kDown);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(lookup)).data->root;
    xcb_key_symbols_free(symbols);

    test::FakePlatform platform;
    platform.displayServices->displays = {{2, 0x10AC, 41234, 777, false}};
    platform.framebufferI2C->add("card0-DP-1", {{0x10AC, 41234, 777}});
    std::atomic<bool> sent{false};
    std::atomic<SteadyClock::rep> sentAt{0};
    platform.framebufferI2C->onSend = [&] {
        sentAt = SteadyClock::now().time_since_epoch().count();
        sent = true;
    };
    auto hotKeys = std::make_unique<X11HotKeys>();
    X11HotKeys* adapter = hotKeys.get();
    platform.context().platform().hotKeys = std::move(hotKeys);

    DisplayManager::shared();
    test::drainEvents();
    BrightnessController::shared();
    const HotkeyManager& manager = HotkeyManager::shared();
    test::drainEvents();
    if (manager.hotkeyRefs().size() != 6) {
        std::fprintf(stderr,
                     "hotkey-latency: only %zu of 6 hot keys registered (another client holds some)\n",
                     manager.hotkeyRefs().size());
        xcb_disconnect(lookup);
        return 1;
    }

    int finished = 0;
    platform.context().notificationCenter().addObserver(notifications::brightnessDidChange, nullptr,
                                                        [&](const Notification&) { ++finished; });

    // Option-Command = Alt (Mod1) + Super (Mod4), as the server's modifier map has them.
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.state = XCB_MOD_MASK_4 | XCB_MOD_MASK_1;
    press.root = root;
    press.event = root;
    press.same_screen = 1;

    std::vector<double> latenciesMs;
    for (int i = 0; i < warmUp + presses; ++i) {
        // Alternate up and down so the level never sticks at a limit.
        press.detail = i % 2 ? downKey : upKey;
        press.sequence = uint16_t(i);
        sent = false;
        const int before = finished;
        const SteadyClock::time_point start = SteadyClock::now();
        adapter->handleEvent(reinterpret_cast<const xcb_generic_event_t*>(&press));
        if (!test::runUntil([&] { return sent.load() && finished > before; }, 2000)) {
            std::fprintf(stderr, "hotkey-latency: press %d produced no DDC/CI frame\n", i);
            xcb_disconnect(lookup);
            return 1;
        }
        const SteadyClock::time_point end{SteadyClock::duration(sentAt.load())};
        if (i >= warmUp)
            latenciesMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    BrightnessController::shared().ddcQueue().waitForDone();
    xcb_disconnect(lookup);

    std::sort(latenciesMs.begin(), latenciesMs.end());
    const double median = (latenciesMs[presses / 2 - 1] + latenciesMs[presses / 2]) / 2;
    std::printf(
        "hotkey-latency: %d presses, key event to DDC/CI frame: median %.3f ms, max %.3f ms "
        "(target: median under 2 ms)\n",
        presses, median, latenciesMs.back());
    return 0;
}
