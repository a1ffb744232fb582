/*
 * Passes addresses to QDesktopServices and programs to QProcess::startDetached, returning each
 * call's own success flag.
 */
#include "platform/linux/DesktopWorkspace.h"

#include <QDesktopServices>
#include <QProcess>

namespace dovra {

bool DesktopWorkspace::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool DesktopWorkspace::startProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

}  // namespace dovra
