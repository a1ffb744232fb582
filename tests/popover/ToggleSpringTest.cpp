#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "shell/ToggleSpring.h"

using namespace dovra;

namespace {

// The position over time of a SpringAnimation with these settings, moving from
// `from` to `to` from rest: Qt advances it in fixed steps of 16 ms.
std::vector<double> springAnimationPath(const ToggleSpring::Parameters& p, double from, double to,
                                        int steps) {
    std::vector<double> path;
    double x = from, v = 0;
    for (int i = 0; i < steps; ++i) {
        v = v + (p.spring * (to - x) - std::min(p.damping, 1.0) * v) / p.mass;
        x += v * ToggleSpring::kStepSeconds;
        path.push_back(x);
    }
    return path;
}

// The underdamped spring with this response and damping fraction, from rest.
double dampedSpring(double response, double zeta, double from, double to, double t) {
    const double w = 2 * std::numbers::pi / response;
    const double wd = w * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * w * t);
    return to + (from - to) * envelope * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t));
}

TEST(ToggleSpring, SettingsStayWhereSpringAnimationTakesThem) {
    // SpringAnimation clamps damping to 1 and treats spring 0 as "no spring".
    for (const double zeta : {0.0, 0.3, 0.7, 1.0, 2.0})
        for (const double response : {0.1, 0.25, 1.0}) {
            const auto p = ToggleSpring::parameters(response, zeta);
            EXPECT_GT(p.spring, 0) << response << " " << zeta;
            EXPECT_GE(p.damping, 0) << response << " " << zeta;
            EXPECT_LT(p.damping, 1) << response << " " << zeta;
            EXPECT_DOUBLE_EQ(p.mass, 1);
        }
    ToggleSpring spring;
    const auto p = ToggleSpring::parameters(0.25, 0.7);
    EXPECT_DOUBLE_EQ(spring.spring(), p.spring);
    EXPECT_DOUBLE_EQ(spring.damping(), p.damping);
}

// The knob's 20-pt travel as the animation draws it follows the spring it
// stands for: within two points at every frame, the spring's own overshoot,
// at rest within half a second.
TEST(ToggleSpring, AnimationFollowsTheDampedSpring) {
    const double zeta = 0.7;
    const auto p = ToggleSpring::parameters(0.25, zeta);
    const auto path = springAnimationPath(p, -10, 10, 60);
    double peak = -10;
    for (size_t i = 0; i < path.size(); ++i) {
        const double t = double(i + 1) * ToggleSpring::kStepSeconds;
        EXPECT_NEAR(path[i], dampedSpring(0.25, zeta, -10, 10, t), 2.0) << "t=" << t;
        peak = std::max(peak, path[i]);
    }
    const double overshoot = (peak - 10) / 20;
    EXPECT_NEAR(overshoot, std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta)), 0.005);
    EXPECT_NEAR(path[size_t(0.5 / ToggleSpring::kStepSeconds)], 10, 0.05);
}

// A critically damped spring reaches its target without overshoot.
TEST(ToggleSpring, CriticalDampingDoesNotOvershoot) {
    const auto path = springAnimationPath(ToggleSpring::parameters(0.25, 1.0), 0, 1, 60);
    for (const double x : path) EXPECT_LE(x, 1.0 + 1e-9);
    EXPECT_NEAR(path.back(), 1.0, 1e-3);
}

}  // namespace
