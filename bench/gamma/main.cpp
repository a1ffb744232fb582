// Times one colour-temperature write through the whole stack (service, gamma
// port, RandR adapter) against the least any program must do for it: one
// set-gamma request of the same ramp and the wait for its check. Needs an X
// display with RandR (run it under bench/with-xvfb.sh). --short times 20
// rounds: it shows that the steps still work, not the figures.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/Clock.h"
#include "display/GammaBrightnessService.h"
#include "platform/AppContext.h"
#include "platform/GammaRamp.h"
#include "platform/linux/RandrDisplayServices.h"
#include "platform/linux/RandrGammaTables.h"
#include "platform/linux/XcbConnection.h"

using namespace dovra;

namespace {

constexpr qint64 kKelvin = 2700;
constexpr qint64 kBrightness = 80;

using Stopwatch = std::chrono::steady_clock;

double medianMicros(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool brief = app.arguments().contains(QStringLiteral("--short"));
    const int rounds = brief ? 20 : 3000;
    const int warmUp = brief ? 5 : 200;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("bench_gamma needs an X display with RandR; run it as: bench/with-xvfb.sh bench_gamma\n");
        return 0;
    }

    QString error;
    auto services = RandrDisplayServices::create(&error);
    auto gamma = services ? RandrGammaTables::create(&error) : nullptr;
    auto bare = gamma ? XcbConnection::open(&error) : nullptr;
    if (!bare) {
        std::printf("no usable X display: %s\n", qPrintable(error));
        return 1;
    }

    Platform platform;
    platform.displayServices = std::move(services);
    platform.gammaTables = std::move(gamma);
    AppContext context(std::move(platform), std::make_unique<SystemClock>());
    const DisplayId id = context.platform().displayServices->mainDisplayId();
    if (id == 0) {
        std::printf("the X display has no active output\n");
        return 1;
    }

    // The bare path: the output's CRTC and ramp length looked up once, outside the timing.
    xcb_connection_t* c = bare->get();
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, id, XCB_CURRENT_TIME), nullptr));
    XcbReply<xcb_randr_get_crtc_gamma_size_reply_t> size(
        info ? xcb_randr_get_crtc_gamma_size_reply(c, xcb_randr_get_crtc_gamma_size(c, info->crtc), nullptr)
             : nullptr);
    if (!size) {
        std::printf("output %u has no CRTC gamma\n", id);
        return 1;
    }

    auto& service = GammaBrightnessService::shared();
    service.captureOriginalGamma(id);
    // The same ramp the service writes, as 16-bit levels.
    const GammaTable base = service.originalGammaTables().count(id)
                                ? service.originalGammaTables().at(id)
                                : GammaBrightnessService::defaultGammaTable();
    const auto [fr, fg, fb] = GammaBrightnessService::kelvinToRGB(kKelvin);
    const float s = float(kBrightness) / 100.0f;
    GammaTable tinted;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        tinted.red[i] = (base.red[i] * fr) * s;
        tinted.green[i] = (base.green[i] * fg) * s;
        tinted.blue[i] = (base.blue[i] * fb) * s;
    }
    const auto red = GammaRamp::toLevels(tinted.red, size->size);
    const auto green = GammaRamp::toLevels(tinted.green, size->size);
    const auto blue = GammaRamp::toLevels(tinted.blue, size->size);
    const auto bareWrite = [&] {
        XcbError failure(
            xcb_request_check(c, xcb_randr_set_crtc_gamma_checked(c, info->crtc, size->size, red.data(),
                                                                  green.data(), blue.data())));
        return !failure;
    };
    if (!bareWrite()) {
        std::printf("the server refused the set-gamma request\n");
        return 1;
    }

    std::vector<double> full, minimal;
    full.reserve(rounds);
    minimal.reserve(rounds);
    // Interleaved, so that both paths see the same server load.
    for (int round = 0; round < warmUp + rounds; ++round) {
        const auto t0 = Stopwatch::now();
        service.applyColorTemperature(id, kKelvin, kBrightness);
        const auto t1 = Stopwatch::now();
        bareWrite();
        const auto t2 = Stopwatch::now();
        if (round < warmUp) continue;
        full.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        minimal.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    service.restoreAllOriginalGamma();

    const double fullMedian = medianMicros(full);
    const double minimalMedian = medianMicros(minimal);
    std::printf("gamma ramp: %u entries, %d rounds\n", unsigned(size->size), rounds);
    std::printf("applyColorTemperature median: %.1f us\n", fullMedian);
    std::printf("bare set-gamma + check median: %.1f us\n", minimalMedian);
    std::printf("ratio: %.2f (target under 1.30)\n", fullMedian / minimalMedian);
    return 0;
}
