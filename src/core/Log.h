#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace dovra {

// The system's fixed log lines ("DDC brightness failed: ...") go to standard
// output, one line each, flushed at once. Other diagnostics use the quiet
// logging categories below. The last lines are also kept for crash reports
// (BreadcrumbRing).
void logLine(const QString& line);

// The first few names for a log line, quoted (control characters escaped, so a
// name cannot break the line) and shortened: "a", "b", "c" and 4 more. `total`
// counts the names when `names` holds only the first ones.
QString someNames(const QStringList& names, qsizetype total = -1);
inline constexpr int kSomeNamesShown = 3;

}  // namespace dovra

Q_DECLARE_LOGGING_CATEGORY(lcDdc)
Q_DECLARE_LOGGING_CATEGORY(lcGamma)
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
Q_DECLARE_LOGGING_CATEGORY(lcHotkeys)
Q_DECLARE_LOGGING_CATEGORY(lcPower)
Q_DECLARE_LOGGING_CATEGORY(lcLocation)
Q_DECLARE_LOGGING_CATEGORY(lcCrash)
