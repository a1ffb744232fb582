/*
 * Installs a fatal-signal handler that writes a plain-text crash report. install() does everything
 * needing allocation or parsing up front, filling the global HandlerState with header text, one
 * line and address range per loaded module, the report and partial paths and the personal-data
 * filter, then preloads the unwinder and sets an alternate stack. On a signal, onFatalSignal
 * admits one thread. writeReport then streams the prepared text, signal details, module-mapped
 * frames and filtered breadcrumbs through SignalSafeWriter into the .partial file and renames it.
 * Finally the default action is restored and the signal re-raised.
 */
#include "platform/linux/CrashHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/BreadcrumbRing.h"
#include "platform/linux/PersonalDataFilter.h"

namespace dovra {

namespace {

// Each of these gets the handler at install and SIG_DFL again before the re-raise.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};
// Caps for the static tables: objects beyond 512 are not listed, and at most 64 frames are
// captured.
constexpr int kMaxModules = 512;
constexpr int kMaxFrames = 64;
constexpr std::size_t kPathSize = 4096;

// Address span of one loaded object after relocation, end exclusive.
struct ModuleRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// Everything the handler reads, filled in at install.
struct HandlerState {
    // Both paths are NUL-terminated by copyPath; the partial one is the report path plus
    // ".partial".
    char reportPath[kPathSize] = {};
    char partialPath[kPathSize] = {};
    // header and modules hold text formatted at install and cut short at capacity by appendText;
    // the lengths say how much is valid.
    char header[2048] = {};
    std::size_t headerLength = 0;
    char modules[128 * 1024] = {};
    std::size_t modulesLength = 0;
    // ranges[i] belongs to the module line with index i; only the first moduleCount entries are
    // set.
    ModuleRange ranges[kMaxModules];
    int moduleCount = 0;
    PersonalDataFilter filter;
    bool breadcrumbs = true;
};

// Static storage, so the handler touches no heap.
HandlerState g_state;
// Thread id of the thread writing the report; 0 while no signal is being handled.
std::atomic<pid_t> g_handlingThread{0};
// Alternate signal stack of 64 KiB, aligned for use as a stack.
alignas(16) char g_alternateStack[64 * 1024];

// Buffered write(2) into one file descriptor, with number formatting that
// needs no allocation or locale.
class SignalSafeWriter {
public:
    explicit SignalSafeWriter(int fd) : m_fd(fd) {}
    ~SignalSafeWriter() { flush(); }

    // Copies in chunks and flushes each time the buffer fills, so text of any length passes
    // through the 4096-byte buffer.
    void put(const char* text, std::size_t length) {
        while (length > 0) {
            if (m_used == sizeof m_buffer) flush();
            const std::size_t n = std::min(length, sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, text, n);
            m_used += n;
            text += n;
            length -= n;
        }
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void decimal(std::int64_t value) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negated in unsigned arithmetic so the lowest int64 value does not overflow; e.g. -42
        // gives v = 42.
        std::uint64_t v = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
        // Digits come out least significant first and are emitted in reverse: 42 is stored as "24"
        // and written as "-42".
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative) put("-", 1);
        while (n) put(&digits[--n], 1);
    }
    void hex(std::uint64_t value) {
        char digits[20];
        int n = 0;
        // do-while so that 0 still writes one digit, as 0x0; 255 writes 0xff.
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value);
        put("0x", 2);
        while (n) put(&digits[--n], 1);
    }
    void flush() {
        std::size_t done = 0;
        while (done < m_used) {
            const ssize_t n = ::write(m_fd, m_buffer + done, m_used - done);
            // Retries a write interrupted by a signal; on any other error or a zero-length write
            // the rest of the buffer is dropped and m_used still resets.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
        m_used = 0;
    }

private:
    int m_fd;
    char m_buffer[4096];
    std::size_t m_used = 0;
};

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        default: return "signal";
    }
}

// Program counter at the moment of the signal, from the saved machine context; 0 on other
// architectures or without a context, which disables frame trimming.
std::uintptr_t interruptedAddress(void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc) return 0;
#if defined(__x86_64__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

void writeReport(int sig, const siginfo_t* info, void* context) {
    // O_TRUNC empties a partial file left by an earlier attempt with the same name.
    const int fd = ::open(g_state.partialPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    {
        // The writer is scoped so its destructor flushes before fsync and close below.
        SignalSafeWriter out(fd);
        out.put(g_state.header, g_state.headerLength);
        out.put(g_state.modules, g_state.modulesLength);
        out.put("signal ");
        out.decimal(sig);
        out.put(" ");
        out.put(signalName(sig));
        out.put("\ncode ");
        // Without siginfo the code prints as 0.
        out.decimal(info ? info->si_code : 0);
        // Only a kernel-raised signal has a fault address; for kill() and
        // raise() the same bytes hold the sender's process and user ids.
        out.put("\naddress ");
        // Kernel codes are positive, while SI_USER is 0 and the codes of tkill and sigqueue are
        // negative.
        out.hex(info && info->si_code > 0 ? std::uintptr_t(info->si_addr) : 0);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        out.put("\ntime ");
        // Seconds times 1000 plus whole milliseconds of the nanoseconds, e.g. 12 s and 345678901
        // ns give 12345.
        out.decimal(std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        out.put("\n");

        void* frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        // Start at the interrupted instruction: the frames before it are this
        // handler and the kernel's signal trampoline.
        int first = 0;
        // If the program counter is not among the frames, first stays 0 and the whole trace,
        // handler frames included, is written.
        if (const std::uintptr_t pc = interruptedAddress(context))
            for (int i = 0; i < count; ++i)
                if (std::uintptr_t(frames[i]) == pc) {
                    first = i;
                    break;
                }
        for (int i = first; i < count; ++i) {
            const auto address = std::uintptr_t(frames[i]);
            out.put("frame ");
            out.hex(address);
            int module = -1;
            // Linear search over the ranges collected at install; the first containing range wins.
            for (int m = 0; m < g_state.moduleCount; ++m)
                if (address >= g_state.ranges[m].begin && address < g_state.ranges[m].end) {
                    module = m;
                    break;
                }
            if (module < 0) {
                // An address outside every known module gets dashes for both index and offset.
                out.put(" - -\n");
                continue;
            }
            out.put(" ");
            out.decimal(module);
            out.put(" ");
            // Offset from the module's base, e.g. address 0x401234 in a module starting at
            // 0x400000 gives 0x1234.
            out.hex(address - g_state.ranges[module].begin);
            out.put("\n");
        }

        // Each breadcrumb's text goes through the filter, whose pieces are written straight into
        // the writer.
        if (g_state.breadcrumbs)
            BreadcrumbRing::global().forEach([&out](const BreadcrumbRing::Line& line) {
                out.put("breadcrumb ");
                out.decimal(line.timeMs);
                out.put(" ");
                g_state.filter.filter(line.text, line.length,
                                      [&out](const char* piece, std::size_t n) { out.put(piece, n); });
                out.put("\n");
            });
        // The end line lets a reader tell a finished report from one cut short.
        out.put("end\n");
    }
    ::fsync(fd);
    ::close(fd);
    // Only a complete report carries the name the sender looks for.
    ::rename(g_state.partialPath, g_state.reportPath);
}

// sa_flags stays 0, so none of the handler's flags, such as SA_ONSTACK, remain.
void restoreDefaultActions() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    const pid_t self = ::gettid();
    pid_t expected = 0;
    // Only one thread gets in: the first to arrive stores its id, and any later arrival finds the
    // holder's id in expected.
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The handler itself faulted: give up on the report.
            restoreDefaultActions();
            ::raise(sig);
            return;
        }
        // Another thread is writing the report and will end the process.
        for (;;) ::pause();
    }
    // Report first, then defaults: if writeReport faults, the handler is still installed and the
    // re-entry branch above handles it.
    writeReport(sig, info, context);
    restoreDefaultActions();
    // Pending until this handler returns; the default action then ends the
    // process (a fault would also recur on return, a raise() would not).
    ::raise(sig);
}

// --- install-time preparation ---

void appendText(char* buffer, std::size_t capacity, std::size_t& length, const QByteArray& text) {
    // Copies as much as still fits and drops the rest; length must not exceed capacity, and no
    // terminator is added.
    const std::size_t n = std::min(std::size_t(text.size()), capacity - length);
    std::memcpy(buffer + length, text.constData(), n);
    length += n;
}

QByteArray buildId(const dl_phdr_info* info) {
    // Scans the PT_NOTE segments of the image in memory, returning the GNU build id as lowercase
    // hex, or empty when none is found.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        // Name and description are padded to the alignment: a description size of 20 stays 20 with
        // 4-byte alignment and becomes 24 with 8.
        const std::size_t align = ph.p_align >= 8 ? 8 : 4;
        auto pad = [align](std::size_t n) { return (n + align - 1) & ~(align - 1); };
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        std::size_t left = ph.p_memsz;
        while (left >= sizeof(ElfW(Nhdr))) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const std::size_t size = sizeof(ElfW(Nhdr)) + pad(note->n_namesz) + pad(note->n_descsz);
            // A note claiming more than the segment has left ends the walk of that segment.
            if (size > left) break;
            const char* name = p + sizeof(ElfW(Nhdr));
            // n_namesz 4 covers "GNU" and its terminating NUL.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                return QByteArray(name + pad(note->n_namesz), qsizetype(note->n_descsz)).toHex();
            p += size;
            left -= size;
        }
    }
    return {};
}

QByteArray executablePath() {
    char path[kPathSize] = {};
    // readlink does not NUL-terminate, so the returned length bounds the copy; a failure gives an
    // empty path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? QByteArray(path, n) : QByteArray();
}

int collectModule(dl_phdr_info* info, size_t, void*) {
    // Returning 1 stops dl_iterate_phdr once the table is full; later objects are neither ranged
    // nor listed.
    if (g_state.moduleCount == kMaxModules) return 1;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    // The range runs from the lowest PT_LOAD address to the highest segment end, then is offset by
    // the load bias dlpi_addr.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        low = std::min<std::uintptr_t>(low, ph.p_vaddr);
        high = std::max<std::uintptr_t>(high, ph.p_vaddr + ph.p_memsz);
    }
    // An object with no loadable segment takes no index.
    if (high <= low) return 0;
    const int index = g_state.moduleCount++;
    ModuleRange& range = g_state.ranges[index];
    range.begin = info->dlpi_addr + low;
    range.end = info->dlpi_addr + high;

    QByteArray path = info->dlpi_name && *info->dlpi_name ? QByteArray(info->dlpi_name) : QByteArray();
    // The main program is reported first with an empty name, so index 0 falls back to the
    // executable's own path.
    if (path.isEmpty() && index == 0) path = executablePath();
    const QByteArray id = buildId(info);
    // E.g. "module 0 0x400000 0x2000 <build id hex or -> <path>", with the path passed through the
    // personal-data filter.
    const QByteArray line = QByteArray("module ") + QByteArray::number(index) + " 0x" +
                            QByteArray::number(qulonglong(range.begin), 16) + " 0x" +
                            QByteArray::number(qulonglong(range.end - range.begin), 16) + ' ' +
                            (id.isEmpty() ? QByteArray("-") : id) + ' ' + g_state.filter.filtered(path) +
                            '\n';
    // A line that no longer fits in the 128 KiB buffer is cut off, while its range stays in the
    // table.
    appendText(g_state.modules, sizeof g_state.modules, g_state.modulesLength, line);
    return 0;
}

QByteArray headerText(const CrashHandler::Config& config) {
    // The first line is the marker that CrashReport::parse requires exactly.
    QByteArray header = "dovra-crash-report 1\n";
    if (config.release) header += "release " + config.release->toUtf8() + '\n';
    header += "environment " + config.environment.toUtf8() + '\n';
    utsname names{};
    // The os line is left out when uname fails.
    if (::uname(&names) == 0)
        header += QByteArray("os ") + names.sysname + ' ' + names.release + ' ' + names.machine + '\n';
    return header;
}

void copyPath(char (&target)[kPathSize], const QByteArray& path) {
    // Zeroed first, and at most kPathSize - 1 bytes copied, so the path always ends in NUL.
    std::memset(target, 0, sizeof target);
    std::memcpy(target, path.constData(), std::min(std::size_t(path.size()), kPathSize - 1));
}

}  // namespace

bool CrashHandler::install(const Config& config, QString* error) {
    const QByteArray directory = QFile::encodeName(config.directory);
    // A link there leads to a folder that is not ours: its permissions stay the
    // user's, and no report is written, sent or deleted there.
    struct stat st {};
    // lstat does not follow links, so a link at the folder path is caught before mkpath or a chmod
    // could act through it.
    if (::lstat(directory.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (error) *error = QStringLiteral("%1 is a symbolic link; left alone").arg(config.directory);
        return false;
    }
    if (!QDir().mkpath(config.directory)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(config.directory);
        return false;
    }
    // Through a descriptor that refuses a link put there meanwhile.
    const int folder = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2")
                         .arg(config.directory, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fchmod(folder, 0700);
    ::close(folder);

    // All handler state is rebuilt here, so a second install replaces the header, module table and
    // paths.
    g_state.filter = PersonalDataFilter::fromEnvironment();
    g_state.breadcrumbs = config.breadcrumbs;
    const QByteArray header = headerText(config);
    g_state.headerLength = 0;
    appendText(g_state.header, sizeof g_state.header, g_state.headerLength, header);
    g_state.moduleCount = 0;
    g_state.modulesLength = 0;
    ::dl_iterate_phdr(collectModule, nullptr);

    // Milliseconds since the epoch, a dash, the process id and ".crash", e.g. "<ms>-4321.crash".
    const QByteArray name = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-' +
                            QByteArray::number(::getpid()) + reportSuffix;
    const QByteArray path = QFile::encodeName(QDir(config.directory).filePath(QString::fromUtf8(name)));
    copyPath(g_state.reportPath, path);
    copyPath(g_state.partialPath, path + ".partial");

    // backtrace() loads the unwinder on first use; do that now, not in the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    // An alternate stack, so that a stack overflow can still be reported.
    stack_t stack{};
    // The alternate stack is set for the calling thread; SA_ONSTACK below makes the handler run on
    // it.
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    // Reset so that a later signal can claim the report after a re-install.
    g_handlingThread.store(0);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO supplies siginfo and the machine context used for the address and frame trimming;
    // the signal being handled stays blocked while the handler runs, even with an empty sa_mask.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
    return true;
}

// Decoded from the bytes stored at install; empty before install has run.
QString CrashHandler::reportPath() { return QFile::decodeName(g_state.reportPath); }

}  // namespace dovra
