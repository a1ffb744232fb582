#include "core/Log.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcDdc, "dovra.ddc", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGamma, "dovra.gamma", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDisplay, "dovra.display", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrefs, "dovra.prefs", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNightShift, "dovra.nightshift", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHotkeys, "dovra.hotkeys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPower, "dovra.power", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLocation, "dovra.location", QtWarningMsg)

namespace dovra {

void logLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace dovra
