/*
 * Turns display data and slider values into the popover's short labels, with readouts showing
 * whole units only.
 */
#include "shell/PopoverTexts.h"

#include "model/Display.h"
#include "shell/SliderMath.h"

namespace dovra::PopoverTexts {

QString badge(const Display& display) {
    // Built-in is checked first, so a built-in display that supports DDC still reads "System".
    if (display.isBuiltIn) return QStringLiteral("System");
    if (display.supportsDDC) return QStringLiteral("DDC/CI");
    return QStringLiteral("Software");
}

QString displayName(const Display& display) {
    // Any custom name that is set wins over the model name.
    return display.customName ? *display.customName : display.modelName;
}

QString levelReadout(double level) {
    return QString::number(SliderMath::integerPart(level)) + QLatin1Char('%');
}

QString kelvinReadout(double kelvin) {
    return QString::number(SliderMath::integerPart(kelvin)) + QLatin1Char('K');
}

QString appVersionString(const QVariant& version) {
    // Only a non-empty string is used, so any other type or an empty string gives "v1.0".
    const bool isText = version.typeId() == QMetaType::QString && !version.toString().isEmpty();
    return QLatin1Char('v') + (isText ? version.toString() : QStringLiteral("1.0"));
}

QString connectionStatus(bool hasDisplays) {
    return hasDisplays ? QStringLiteral("Connected") : QStringLiteral("No Displays");
}

}  // namespace dovra::PopoverTexts
