#pragma once

#include <QString>

#include <memory>

#include "platform/CrashReporter.h"

namespace dovra {

class CrashUploader;

// Crash reporting without a third-party client: CrashHandler writes a report
// file when the process dies of a fatal signal, and the next start sends the
// waiting reports to the endpoint (CrashUploader). Reports live in
// $XDG_STATE_HOME/dovra/crashes (~/.local/state/dovra/crashes by default).
// Without an endpoint, or with one that does not parse, nothing is installed
// and nothing is sent; likewise, with one line, when the folder is a link. The
// trace sample rate has nothing to sample: this client records crashes only.
class LinuxCrashReporter final : public CrashReporter {
public:
    // `endpoint`: the build's endpoint, the one start() is later given.
    explicit LinuxCrashReporter(QString endpoint = {});
    ~LinuxCrashReporter() override;

    void start(const Options& options) override;
    bool hasEndpoint() const override;

    static QString reportDirectory();

    // The sender of this run, once started with an endpoint (tests wait on it).
    CrashUploader* uploader() const { return m_uploader.get(); }

private:
    QString m_endpoint;
    bool m_started = false;
    std::unique_ptr<CrashUploader> m_uploader;
};

}  // namespace dovra
