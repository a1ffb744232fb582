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
};

}  // namespace dovra
