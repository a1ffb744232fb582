/*
 * Builds the fakes, keeps a raw typed pointer to each for tests, and hands ownership of all of
 * them to one AppContext.
 */
#include "fakes/FakePlatform.h"

namespace dovra::test {

namespace {
// Creates a default T, stores its address in the given member pointer and returns the owner. The
// pointer stays valid while the context holding the owner lives.
template <typename T>
std::unique_ptr<T> make(T*& raw) {
    auto p = std::make_unique<T>();
    raw = p.get();
    return p;
}
}  // namespace

FakePlatform::FakePlatform() {
    Platform p;
    p.preferences = make(preferences);
    p.displayServices = make(displayServices);
    p.gammaTables = make(gammaTables);
    p.gammaOriginalsStore = make(gammaOriginalsStore);
    p.displayRegistry = make(displayRegistry);
    p.framebufferI2C = make(framebufferI2C);
    p.panelBrightness = make(panelBrightness);
    p.powerSources = make(powerSources);
    p.hotKeys = make(hotKeys);
    p.location = make(location);
    p.loginItem = make(loginItem);
    p.updater = make(updater);
    p.crashReporter = make(crashReporter);
    p.workspace = make(workspace);
    auto c = make(clock);
    // The clock reaches the context as its own argument, apart from the bundle of ports.
    m_context = std::make_unique<AppContext>(std::move(p), std::move(c));
}

FakePlatform::~FakePlatform() = default;

}  // namespace dovra::test
