#pragma once

#include <QLoggingCategory>

// Diagnostics of the tray icon, popover and brightness indicator (quiet by default).
Q_DECLARE_LOGGING_CATEGORY(lcShell)
