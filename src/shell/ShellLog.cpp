/*
 * Only warnings and worse show unless the category is enabled.
 */
#include "shell/ShellLog.h"

Q_LOGGING_CATEGORY(lcShell, "dovra.shell", QtWarningMsg)
