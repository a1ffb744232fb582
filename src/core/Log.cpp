#include "core/Log.h"

#include <QDateTime>

#include "core/BreadcrumbRing.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcDdc, "dovra.ddc", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGamma, "dovra.gamma", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDisplay, "dovra.display", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrefs, "dovra.prefs", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHotkeys, "dovra.hotkeys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPower, "dovra.power", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLocation, "dovra.location", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCrash, "dovra.crash", QtWarningMsg)

namespace dovra {

void logLine(const QString& line) {
    // One write for text and newline: the DDC/CI worker logs too, and lines must not interleave.
    const QByteArray text = line.toUtf8();
    BreadcrumbRing::global().record(text.constData(), size_t(text.size()),
                                    QDateTime::currentMSecsSinceEpoch());
    const QByteArray bytes = text + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace dovra
