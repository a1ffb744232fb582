#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "model/AutoActivationTrigger.h"
#include "model/Hotkey.h"

namespace dovra {

// The arithmetic and texts of the settings window's views: slider positions and
// values, counts, badges and descriptions. QML reaches them as SettingsFormat.
class SettingsFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Quick Dim slider, 5 % at the left end and 50 % at the right: the level
    // (5, 10, ... 50) for pointer position x on a track `width` wide; a position
    // exactly between two steps takes the upper one.
    Q_INVOKABLE static int quickDimLevel(double x, double width);
    // The level an arrow key moves to from `level`: the next multiple of 5 in
    // `direction` (-1 or 1), kept within 5-50, so a stored 22 steps to 20 or 25.
    Q_INVOKABLE static int quickDimStep(int level, int direction);
    // Fraction of the track a level fills: 0 at 5 %, 1 at 50 %, within 0-1.
    Q_INVOKABLE static double quickDimFraction(double percentage);
    // Width of the teal fill for `percentage` on a track `width` wide (at least 8).
    Q_INVOKABLE static double quickDimFillWidth(double percentage, double width);
    // Left edge of a slider's 14 pt knob at `fraction` of a track `width` wide.
    Q_INVOKABLE static double knobOffset(double fraction, double width);

    // Transition slider: minutes (1-120) for pointer position x on a track `width` wide.
    Q_INVOKABLE static int transitionDuration(double x, double width);
    // Fraction of the track the duration fills: (minutes - 1) / 119.
    Q_INVOKABLE static double transitionFraction(double minutes);
    Q_INVOKABLE static double transitionFillWidth(double minutes, double width);

    // "07:00" for 7.
    Q_INVOKABLE static QString hourLabel(int hour);
    // "0 displays", "1 display", "2 displays".
    Q_INVOKABLE static QString displayCountText(int count);
    // "System", "DDC/CI" or "Software": the path that sets the display's brightness.
    Q_INVOKABLE static QString controlPathBadge(bool isBuiltIn, bool supportsDDC);
    // "Version 0.1.0", or "Version " + `fallback` without a version.
    Q_INVOKABLE static QString versionText(const QString& fallback);

    // One line for a profile trigger ("Between 22:00 and 7:00").
    static QString triggerDescription(const AutoActivationTrigger& trigger);
    // A key combination as X11 desktops name it: "Alt+Super+M", "Ctrl+Shift+Up".
    static QString hotkeyText(const hotkeys::Hotkey& hotkey);
    // The key's X11 name ("M", "Up", "Return"), or "?" for a key code without one.
    static QString keyName(qint64 keyCode);
};

}  // namespace dovra
