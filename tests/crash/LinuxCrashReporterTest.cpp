#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include "crash/LocalHttpServer.h"
#include "platform/linux/CrashUploader.h"
#include "platform/linux/LinuxCrashReporter.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

bool handlerInstalled(int sig) {
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) ||
           (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
}

void restoreDefaultActions() {
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE}) std::signal(sig, SIG_DFL);
}

class LinuxCrashReporterTest : public ::testing::Test {
protected:
    LinuxCrashReporterTest() : oldState(qgetenv("XDG_STATE_HOME")) {
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        QDir().mkpath(reports());
        QFile file(QDir(reports()).filePath(QStringLiteral("100-1.crash")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "dovra-crash-report 1\nenvironment production\nsignal 6 SIGABRT\ncode 0\naddress 0x0\ntime "
            "1\nend\n");
    }
    ~LinuxCrashReporterTest() override {
        restoreDefaultActions();
        qputenv("XDG_STATE_HOME", oldState);
    }

    QString reports() const { return state.filePath(QStringLiteral("dovra/crashes")); }
    int pending() const { return int(QDir(reports()).entryList(QDir::Files).size()); }

    QTemporaryDir state;
    QByteArray oldState;
};

TEST_F(LinuxCrashReporterTest, ReportsGoUnderTheStateFolder) {
    EXPECT_EQ(LinuxCrashReporter::reportDirectory(), reports());
    qputenv("XDG_STATE_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(LinuxCrashReporter::reportDirectory(),
              QDir::homePath() + QStringLiteral("/.local/state/dovra/crashes"));
}

TEST_F(LinuxCrashReporterTest, WithoutAUsableEndpointNothingIsInstalledOrSent) {
    for (const QString& dsn : {QString(), QStringLiteral("http://key@example.io/3")}) {
        LinuxCrashReporter reporter(dsn);
        EXPECT_FALSE(reporter.hasEndpoint()) << "the settings say no reports are sent";
        CrashReporter::Options options;
        options.dsn = dsn;
        reporter.start(options);
        drainEvents();
        EXPECT_EQ(reporter.uploader(), nullptr);
        EXPECT_FALSE(handlerInstalled(SIGSEGV));
        EXPECT_EQ(pending(), 1);
    }
}

TEST_F(LinuxCrashReporterTest, StartingInstallsTheHandlerAndSendsWhatWaitsOnce) {
    LocalHttpServer server(200);
    CrashReporter::Options options;
    options.dsn = QStringLiteral("http://key@127.0.0.1:%1/3").arg(server.port());
    LinuxCrashReporter reporter(options.dsn);
    EXPECT_TRUE(reporter.hasEndpoint());
    options.environment = QStringLiteral("production");
    reporter.start(options);
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE}) EXPECT_TRUE(handlerInstalled(sig)) << sig;
    ASSERT_NE(reporter.uploader(), nullptr);
    // In the background: nothing has gone out when start() returns.
    EXPECT_TRUE(server.requests.empty());
    ASSERT_TRUE(runUntil([&] { return pending() == 0; }, 20000));
    EXPECT_EQ(server.requests.size(), 1u);

    CrashUploader* first = reporter.uploader();
    reporter.start(options);
    EXPECT_EQ(reporter.uploader(), first);
}

TEST_F(LinuxCrashReporterTest, ACrashFolderThatLinksElsewhereIsLeftAloneWithOneLine) {
    // The user's own folder, readable by others, with a file named like a report.
    const QString elsewhere = state.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().rename(reports(), elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    ASSERT_TRUE(QFile::link(elsewhere, reports()));

    LocalHttpServer server(200);
    LinuxCrashReporter reporter;
    CrashReporter::Options options;
    options.dsn = QStringLiteral("http://key@127.0.0.1:%1/3").arg(server.port());
    ::testing::internal::CaptureStdout();
    reporter.start(options);
    drainEvents();
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("symbolic link"), std::string::npos) << out;
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0755u) << "never chmod-ed";
    EXPECT_EQ(reporter.uploader(), nullptr);
    EXPECT_FALSE(handlerInstalled(SIGSEGV));
    EXPECT_EQ(pending(), 1) << "nothing sent or deleted there";
    EXPECT_TRUE(server.requests.empty());
}

}  // namespace
