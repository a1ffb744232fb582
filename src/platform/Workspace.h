#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace dovra {

// Opening addresses and the desktop's own settings in the user's applications.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program detached from this process with exactly these arguments
    // (no shell); false when it could not be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

}  // namespace dovra
