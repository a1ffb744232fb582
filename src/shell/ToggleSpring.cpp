#include "shell/ToggleSpring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dovra {

ToggleSpring::Parameters ToggleSpring::parameters(double response, double dampingFraction) {
    const double h = kStepSeconds;
    const double w = 2 * std::numbers::pi / std::max(response, h);
    const double z = std::max(dampingFraction, 0.0);
    const double decay = std::exp(-z * w * h);
    // The sum of the two roots' exp(s h): a turn for an underdamped spring, two decays otherwise.
    const double trace = z < 1 ? 2 * decay * std::cos(w * std::sqrt(1 - z * z) * h)
                               : 2 * decay * std::cosh(w * std::sqrt(z * z - 1) * h);
    Parameters p;
    p.damping = 1 - decay * decay;
    p.spring = (2 - p.damping - trace) / h;
    p.mass = 1;
    return p;
}

}  // namespace dovra
