#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace dovra {

// A report file written by CrashHandler, read back at a later start and
// turned into the crash-reporting service's event.
class CrashReport {
public:
    struct Module {
        int index = 0;
        quint64 base = 0;
        quint64 size = 0;
        QString buildId;  // hex; empty when the module has none
        QString path;
    };
    struct Frame {
        quint64 address = 0;
        int module = -1;  // index into modules, -1 when unknown
    };
    struct Breadcrumb {
        qint64 timeMs = 0;
        QString message;
    };

    // Nothing when the text is not a complete report.
    static std::optional<CrashReport> parse(const QByteArray& text);

    // The event, frames outermost first, modules the frames touch as debug images.
    QJsonObject sentryEvent(const QString& eventId) const;

    // The module's debug identifier: its build id's first 16 bytes as a
    // little-endian GUID.
    static QString debugId(const QString& buildId);

    std::optional<QString> release;
    QString environment;
    QString osName;
    QString osRelease;
    QString machine;
    int signal = 0;
    QString signalName;
    int code = 0;
    quint64 faultAddress = 0;
    qint64 timeMs = 0;
    std::vector<Module> modules;
    std::vector<Frame> frames;  // innermost first
    std::vector<Breadcrumb> breadcrumbs;
};

}  // namespace dovra
