/*
 * Turns crash reporting on for one run. start() checks the endpoint, installs CrashHandler to
 * write reports into reportDirectory(), then gives the same directory to a CrashUploader that
 * sends what earlier runs left there. Only the first call to start() does anything.
 */
#include "platform/linux/LinuxCrashReporter.h"

#include <QDir>
#include <QTimer>

#include "core/Log.h"
#include "platform/linux/CrashHandler.h"
#include "platform/linux/CrashUploader.h"

namespace dovra {

LinuxCrashReporter::LinuxCrashReporter(QString endpoint) : m_endpoint(std::move(endpoint)) {}
LinuxCrashReporter::~LinuxCrashReporter() = default;

bool LinuxCrashReporter::hasEndpoint() const { return SentryDsn::parse(m_endpoint).has_value(); }

// An XDG_STATE_HOME that is empty or relative is ignored, so reports never land relative to the
// working directory; cleanPath drops a trailing slash or doubled separators.
QString LinuxCrashReporter::reportDirectory() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/dovra/crashes"));
}

void LinuxCrashReporter::start(const Options& options) {
    if (m_started) return;
    // Set before the checks, so a start that turns reporting off is not tried again.
    m_started = true;
    if (options.dsn.isEmpty()) return;
    const std::optional<SentryDsn> dsn = SentryDsn::parse(options.dsn);
    if (!dsn) {
        logLine(QStringLiteral("Crash reporting off: the endpoint is not a valid DSN"));
        return;
    }
    if (options.debug) const_cast<QLoggingCategory&>(lcCrash()).setEnabled(QtDebugMsg, true);

    const QString directory = reportDirectory();
    QString error;
    CrashHandler::Config config;
    config.directory = directory;
    config.release = options.releaseName;
    config.environment = options.environment;
    config.breadcrumbs = options.enableAutoBreadcrumbTracking;
    if (!CrashHandler::install(config, &error)) {
        logLine(QStringLiteral("Crash reporting off: ") + error);
        return;
    }
    // Reached only after the handler is installed, so nothing is sent unless this run also records
    // crashes.
    m_uploader = std::make_unique<CrashUploader>(*dsn, directory);
    // After start-up: sending is background work.
    QTimer::singleShot(0, m_uploader.get(), [uploader = m_uploader.get()] { uploader->sendPending(); });
}

}  // namespace dovra
