#pragma once

#include "platform/Workspace.h"

namespace dovra {

// Addresses open with the desktop's default handler (QDesktopServices);
// programs start detached, without a shell.
class DesktopWorkspace final : public Workspace {
public:
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};

}  // namespace dovra
