/*
 * Builds the crash-reporting client's fixed options from the endpoint, version and build number it
 * is given. The overload with no arguments only forwards this build's configured values to it.
 */
#include "shell/CrashReportingOptions.h"

#include "BuildConfig.h"

namespace dovra {

CrashReporter::Options crashReportingOptions(const QString& dsn, const QString& shortVersion,
                                             const QString& buildNumber) {
    CrashReporter::Options options;
    options.dsn = dsn;
    options.debug = false;
    options.tracesSampleRate = 0.1;
    options.enableAutoBreadcrumbTracking = true;
    options.environment = QStringLiteral("production");
    if (!shortVersion.isEmpty() && !buildNumber.isEmpty())
        options.releaseName = QStringLiteral("dovra@") + shortVersion + QStringLiteral("+") + buildNumber;
    return options;
}

CrashReporter::Options crashReportingOptions() {
    return crashReportingOptions(QStringLiteral(DOVRA_CRASH_DSN), QStringLiteral(DOVRA_SHORT_VERSION),
                                 QStringLiteral(DOVRA_BUILD_NUMBER));
}

}  // namespace dovra
