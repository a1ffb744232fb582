/*
 * Defines the eight logging categories, which show only warnings and above unless configured
 * otherwise, and the two helpers used for fixed log lines. logLine stamps each line into the crash
 * breadcrumb ring, then writes it to stdout. someNames builds the escaped name list those lines
 * embed.
 */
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
    // The ring gets the text without the newline and with the current time in milliseconds since
    // the epoch.
    BreadcrumbRing::global().record(text.constData(), size_t(text.size()),
                                    QDateTime::currentMSecsSinceEpoch());
    const QByteArray bytes = text + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed per line, so nothing waits in the stdio buffer between lines.
    std::fflush(stdout);
}

QString someNames(const QStringList& names, qsizetype total) {
    constexpr int kLongestName = 40;
    // A negative total, the default -1, means names is the whole list.
    if (total < 0) total = names.size();
    QStringList shown;
    for (const QString& name : names.mid(0, kSomeNamesShown)) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : name.left(kLongestName)) {
            if (c == u'"' || c == u'\\') {
                quoted += QLatin1Char('\\');
                quoted += c;
            } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                quoted += c;
            }
        }
        // Longer names keep their first 40 characters plus an ellipsis inside the quotes.
        if (name.size() > kLongestName) quoted += QChar(0x2026);
        shown.append(quoted + QLatin1Char('"'));
    }
    QString text = shown.join(QStringLiteral(", "));
    // E.g. five names with total -1 give three quoted names then " and 2 more".
    if (total > shown.size()) text += QStringLiteral(" and %1 more").arg(total - shown.size());
    return text;
}

}  // namespace dovra
