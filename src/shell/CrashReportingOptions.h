#pragma once

#include <QString>

#include "platform/CrashReporter.h"

namespace dovra {

// The crash-reporting client's options: the endpoint given at build time, no
// client debug logging, one trace in ten, automatic breadcrumbs, the
// "production" environment and the release "dovra@<short version>+<build>"
// (left unset when either value is missing).
CrashReporter::Options crashReportingOptions(const QString& dsn, const QString& shortVersion,
                                             const QString& buildNumber);

// The same with this build's values.
CrashReporter::Options crashReportingOptions();

}  // namespace dovra
