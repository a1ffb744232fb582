#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace dovra {

// Positions of the popover's scrolling areas along one axis: `position` is the
// scrolled offset (a Flickable's contentX or contentY), `view` the visible
// length and `content` the scrolled content's length.
class ScrollMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Pixels one notch of a mouse wheel (120 units of angle) scrolls.
    static constexpr double kPixelsPerNotch = 48;

    // The offset that shows the span [start, start + length] with `margin` to
    // spare on both sides, moving as little as it can; a span longer than the
    // view shows its start. The offset stays within the content.
    Q_INVOKABLE static double revealed(double position, double view, double content, double start,
                                       double length, double margin);
    // The offset after one wheel event: the vertical turn (or, without one,
    // the horizontal) moves along this axis, turning down or right going
    // forward. A touchpad's pixel delta is taken as it is.
    Q_INVOKABLE static double wheeled(double position, double view, double content, QPointF angleDelta,
                                      QPointF pixelDelta);
};

}  // namespace dovra
