#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace dovra {

// The settings of a Qt Quick SpringAnimation that moves like a spring given by
// its response (the period of the undamped oscillation, in seconds) and its
// damping fraction z (1 = critically damped). SpringAnimation advances in
// fixed steps of h = 16 ms: v += (spring * (to - x) - damping * v) / mass;
// x += v * h. Read as a linear map of (to - x, v) per step, its determinant is
// 1 - damping and its trace 2 - damping - spring * h (mass 1). Choosing both so
// that the map's eigenvalues are exp(s h) for the roots s of the spring
// s^2 + 2 z w s + w^2 = 0 (w = 2 pi / response) makes each 16-ms frame decay
// and turn exactly as the spring does, which a plain Euler choice
// (spring = w^2 h) does not: it would all but lose the overshoot.
class ToggleSpring : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double spring READ spring CONSTANT)
    Q_PROPERTY(double damping READ damping CONSTANT)
    Q_PROPERTY(double mass READ mass CONSTANT)
    Q_PROPERTY(double epsilon READ epsilon CONSTANT)
public:
    using QObject::QObject;

    struct Parameters {
        double spring = 0;
        double damping = 0;
        double mass = 1;
    };

    // SpringAnimation's fixed step, in seconds.
    static constexpr double kStepSeconds = 0.016;
    // The popover switch: response 0.25 s, damping fraction 0.7.
    static constexpr double kResponse = 0.25;
    static constexpr double kDampingFraction = 0.7;

    static Parameters parameters(double response, double dampingFraction);

    double spring() const { return parameters(kResponse, kDampingFraction).spring; }
    double damping() const { return parameters(kResponse, kDampingFraction).damping; }
    double mass() const { return parameters(kResponse, kDampingFraction).mass; }
    // Close enough to rest for a position in points.
    double epsilon() const { return 0.01; }
};

}  // namespace dovra
