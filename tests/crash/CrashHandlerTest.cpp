#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "core/BreadcrumbRing.h"
#include "core/Log.h"
#include "platform/linux/CrashHandler.h"
#include "platform/linux/CrashReport.h"

using namespace dovra;

namespace {

QByteArray hostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

bool containsWord(const QByteArray& text, const QByteArray& word) {
    const QRegularExpression pattern(QStringLiteral("(^|[^A-Za-z0-9_-])%1($|[^A-Za-z0-9_-])")
                                         .arg(QRegularExpression::escape(QString::fromUtf8(word))));
    return pattern.match(QString::fromUtf8(text)).hasMatch();
}

// The children crash on purpose; they leave no core file behind.
void noCoreDump() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// A real invalid write: a pointer the compiler cannot prove null, so it stays
// a memory access rather than becoming a trap instruction.
void writeToBadAddress() {
    volatile std::uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Forks a child that installs the handler with `home` as its home directory,
// logs lines naming the home, user and host, and dies by `crash`. Returns the
// child's wait status.
int crashInChild(const QString& reports, const QByteArray& home, void (*crash)()) {
    std::fflush(nullptr);  // the child must not write the parent's buffered output again
    const pid_t child = ::fork();
    if (child == 0) {
        noCoreDump();
        ::setenv("HOME", home.constData(), 1);
        ::setenv("USER", "quillon", 1);
        BreadcrumbRing::global().clear();
        CrashHandler::Config config;
        config.directory = reports;
        config.release = QStringLiteral("dovra@9.8.7+65");
        config.environment = QStringLiteral("production");
        if (!CrashHandler::install(config)) ::_exit(3);
        logLine(QStringLiteral("Failed to read %1/.config/dovra/x").arg(QString::fromLocal8Bit(home)));
        logLine(QStringLiteral("user quillon on ") + QString::fromLocal8Bit(hostName()));
        crash();
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(CrashHandler, AChildThatCrashesWritesOneReportWithoutPersonalData) {
    // The test program sits under this "home", so its module path must show as "~/...".
    const QByteArray home =
        QFile::encodeName(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/.."));
    struct Case {
        void (*crash)();
        int signal;
        const char* name;
        quint64 faultAddress;  // none for a signal sent by a process
    };
    for (const Case& c :
         {Case{writeToBadAddress, SIGSEGV, "SIGSEGV", 8}, Case{[] { std::abort(); }, SIGABRT, "SIGABRT", 0},
          Case{[] { ::raise(SIGFPE); }, SIGFPE, "SIGFPE", 0}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir state;
        const QString reports = state.filePath(QStringLiteral("dovra/crashes"));
        const int status = crashInChild(reports, home, c.crash);
        // The default action ends the process with the same signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);

        const QFileInfoList files = QDir(reports).entryInfoList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files[0].fileName().endsWith(QLatin1String(CrashHandler::reportSuffix)));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(files[0].filePath()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        struct stat folder {};
        ASSERT_EQ(::stat(QFile::encodeName(reports).constData(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);

        QFile file(files[0].filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains(home)) << text.toStdString();
        EXPECT_FALSE(containsWord(text, "quillon")) << text.toStdString();
        EXPECT_FALSE(containsWord(text, hostName())) << text.toStdString();
        EXPECT_TRUE(text.contains(
            QByteArray(" ~/") + QFileInfo(QCoreApplication::applicationFilePath()).dir().dirName().toUtf8()))
            << text.toStdString();

        const auto report = CrashReport::parse(text);
        ASSERT_TRUE(report) << text.toStdString();
        EXPECT_EQ(report->signal, c.signal);
        EXPECT_EQ(report->signalName, QLatin1String(c.name));
        EXPECT_EQ(report->faultAddress, c.faultAddress);
        EXPECT_EQ(report->release, QStringLiteral("dovra@9.8.7+65"));
        EXPECT_EQ(report->environment, QStringLiteral("production"));
        ASSERT_FALSE(report->frames.empty());
        // The innermost frames sit in known modules (the test program, libc).
        EXPECT_GE(report->frames.front().module, 0);
        ASSERT_EQ(report->breadcrumbs.size(), 2u);
        EXPECT_EQ(report->breadcrumbs[0].message, QStringLiteral("Failed to read ~/.config/dovra/x"));
        EXPECT_EQ(report->breadcrumbs[1].message, QStringLiteral("user <user> on <host>"));
    }
}

TEST(CrashHandler, BreadcrumbsCanBeLeftOut) {
    QTemporaryDir state;
    const QString reports = state.filePath(QStringLiteral("crashes"));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        noCoreDump();
        CrashHandler::Config config;
        config.directory = reports;
        config.environment = QStringLiteral("production");
        config.breadcrumbs = false;
        if (!CrashHandler::install(config)) ::_exit(3);
        logLine(QStringLiteral("a line"));
        ::raise(SIGBUS);
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QFileInfoList files = QDir(reports).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(files[0].filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto report = CrashReport::parse(file.readAll());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signal, SIGBUS);
    EXPECT_FALSE(report->release);
    EXPECT_TRUE(report->breadcrumbs.empty());
}

}  // namespace
