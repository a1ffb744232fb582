#pragma once

#include <QString>
#include <QVariant>

namespace dovra {

struct Display;

// The popover's texts that are computed rather than fixed.
namespace PopoverTexts {

// "System", "DDC/CI" or "Software": the path by which the display's brightness is set.
QString badge(const Display& display);
// The card's name: the custom name when present, else the model name, verbatim.
QString displayName(const Display& display);
// "75%": the integer part of the level.
QString levelReadout(double level);
// "6500K": the integer part of the temperature.
QString kelvinReadout(double kelvin);
// "v" and the application's version, "v1.0" when there is none.
QString appVersionString(const QVariant& version);
QString connectionStatus(bool hasDisplays);

}  // namespace PopoverTexts

}  // namespace dovra
