#pragma once

#include <QString>

#include <optional>

namespace dovra {

// Crash reporting, started once per run when the user allows it.
class CrashReporter {
public:
    struct Options {
        QString dsn;
        bool debug = false;
        double tracesSampleRate = 0.1;
        bool enableAutoBreadcrumbTracking = true;
        QString environment;
        std::optional<QString> releaseName;
    };
    virtual ~CrashReporter() = default;
    virtual void start(const Options& options) = 0;
    // Whether this build has somewhere to send reports; without an endpoint
    // nothing is written or sent, whatever the user's setting says.
    virtual bool hasEndpoint() const = 0;
};

}  // namespace dovra
