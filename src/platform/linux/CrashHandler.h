#pragma once

#include <QString>

#include <optional>

namespace dovra {

// Writes one report file when the process dies of a fatal signal (SIGSEGV,
// SIGABRT, SIGBUS, SIGILL, SIGFPE), then lets the signal's default action end
// the process. Everything the handler needs (paths, the module list, the
// release and environment lines, the personal-data filter, an alternate
// stack) is prepared at install; the handler itself only formats numbers into
// static buffers and uses async-signal-safe calls.
//
// Report format, one item per line:
//   dovra-crash-report 1
//   release <name>                       (when set)
//   environment <name>
//   os <sysname> <kernel release> <machine>
//   module <index> 0x<base> 0x<size> <build id hex or -> <path, home as ~>
//   signal <number> <name>
//   code <si_code>
//   address 0x<fault address>
//   time <ms since 1970>
//   frame 0x<address> <module index or -> 0x<offset in module or ->   (innermost first)
//   breadcrumb <ms since 1970> <log line>
//   end
class CrashHandler {
public:
    struct Config {
        QString directory;  // where reports go; created (0700) when missing
        std::optional<QString> release;
        QString environment;
        bool breadcrumbs = true;  // add the last log lines
    };

    // Prepares everything and installs the handler. False, with the reason,
    // when the report folder cannot be made or is a symbolic link (left as it is).
    static bool install(const Config& config, QString* error = nullptr);

    // The report file a crash of this process would produce.
    static QString reportPath();

    // File names: reports end in ".crash"; ".partial" while being written.
    static constexpr const char* reportSuffix = ".crash";
};

}  // namespace dovra
