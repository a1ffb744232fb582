#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/BreadcrumbRing.h"
#include "crash/LocalHttpServer.h"
#include "platform/linux/CrashUploader.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

QByteArray reportText(int sig, qint64 timeMs = 1765700000000) {
    return "dovra-crash-report 1\nrelease dovra@2.0.0+5\nenvironment production\nos Linux 6.1 x86_64\n"
           "module 0 0x1000 0x1000 - ~/bin/dovra\nsignal " +
           QByteArray::number(sig) + " SIGSEGV\ncode 1\naddress 0x0\ntime " + QByteArray::number(timeMs) +
           "\nframe 0x1010 0 0x10\nend\n";
}

// The pid of no process: one past the largest the kernel hands out.
qint64 pidOfNoProcess() {
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() + 1 : 4'194'305;
}

class CrashUploaderTest : public ::testing::Test {
protected:
    QString writeReport(const QString& name, const QByteArray& text) {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QStringList remaining() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Sends what is waiting to the endpoint and waits until the sender is done.
    void sendTo(quint16 port, int timeoutMs = 20000) {
        const auto dsn = SentryDsn::parse(QStringLiteral("http://pubkey@127.0.0.1:%1/42").arg(port));
        ASSERT_TRUE(dsn);
        CrashUploader uploader(*dsn, dir.path());
        bool finished = false;
        QObject::connect(&uploader, &CrashUploader::finished, [&] { finished = true; });
        uploader.sendPending();
        ASSERT_TRUE(runUntil([&] { return finished; }, timeoutMs));
    }

    std::vector<std::string> loggedLines() const {
        std::vector<std::string> lines;
        BreadcrumbRing::global().forEach(
            [&](const BreadcrumbRing::Line& l) { lines.emplace_back(l.text, l.length); });
        return lines;
    }

    QTemporaryDir dir;
};

TEST_F(CrashUploaderTest, AnAcceptedReportIsSentAsAnEnvelopeAndDeleted) {
    writeReport(QStringLiteral("100-1.crash"), reportText(11));
    writeReport(QStringLiteral("100-1.crash.partial"),
                "dovra-crash-report 1\n");  // still being written: left alone
    LocalHttpServer server(200);
    sendTo(server.port());

    ASSERT_EQ(server.requests.size(), 1u);
    const LocalHttpServer::Request& r = server.requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/42/envelope/");
    EXPECT_TRUE(r.headers.value("x-sentry-auth")
                    .startsWith("Sentry sentry_version=7, sentry_key=pubkey, sentry_client="));
    EXPECT_EQ(r.headers.value("content-type"), "application/x-sentry-envelope");

    const QList<QByteArray> lines = r.body.split('\n');
    ASSERT_GE(lines.size(), 3);
    const QJsonObject header = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject item = QJsonDocument::fromJson(lines[1]).object();
    const QJsonObject event = QJsonDocument::fromJson(lines[2]).object();
    EXPECT_EQ(item.value("type").toString(), QStringLiteral("event"));
    EXPECT_EQ(item.value("length").toInt(), lines[2].size());
    EXPECT_EQ(header.value("event_id").toString().size(), 32);
    EXPECT_EQ(header.value("event_id"), event.value("event_id"));
    EXPECT_EQ(event.value("release").toString(), QStringLiteral("dovra@2.0.0+5"));
    EXPECT_EQ(event.value("environment").toString(), QStringLiteral("production"));

    EXPECT_EQ(remaining(), QStringList{QStringLiteral("100-1.crash.partial")});
}

TEST_F(CrashUploaderTest, AReportRefusedForGoodIsDeletedWithOneLine) {
    writeReport(QStringLiteral("100-1.crash"), reportText(11));
    writeReport(QStringLiteral("200-2.crash"), reportText(6));
    LocalHttpServer server(400);
    BreadcrumbRing::global().clear();
    sendTo(server.port());

    EXPECT_EQ(server.requests.size(), 2u);
    EXPECT_TRUE(remaining().isEmpty());
    const std::vector<std::string> lines = loggedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Crash report refused by the server (HTTP 400), deleted: 100-1.crash");
}

TEST_F(CrashUploaderTest, AnUnreadableReportIsDeletedWithOneLine) {
    writeReport(QStringLiteral("100-1.crash"), "garbage");
    LocalHttpServer server(200);
    BreadcrumbRing::global().clear();
    sendTo(server.port());
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(loggedLines(), std::vector<std::string>{"Unreadable crash report deleted: 100-1.crash"});
}

TEST_F(CrashUploaderTest, ReportsStayWhenTheEndpointCannotTakeThemNow) {
    writeReport(QStringLiteral("100-1.crash"), reportText(11));
    writeReport(QStringLiteral("200-2.crash"), reportText(6));
    const QStringList both = {QStringLiteral("100-1.crash"), QStringLiteral("200-2.crash")};
    for (int status : {500, 503, 429}) {
        LocalHttpServer server(status);
        sendTo(server.port());
        // Tried once, then the rest wait for a later start too.
        EXPECT_EQ(server.requests.size(), 1u) << status;
        EXPECT_EQ(remaining(), both) << status;
    }
    // Nothing listens: the connection is refused.
    quint16 closedPort = 0;
    {
        LocalHttpServer gone;
        closedPort = gone.port();
    }
    BreadcrumbRing::global().clear();
    sendTo(closedPort);
    EXPECT_EQ(remaining(), both);
    EXPECT_TRUE(loggedLines().empty());
}

TEST_F(CrashUploaderTest, OnlyRegularFilesOfBoundedSizeAreReadAndHalfWrittenOnesGo) {
    QTemporaryDir elsewhere;
    const QString report = QDir(elsewhere.path()).filePath(QStringLiteral("real.crash"));
    writeReport(report, reportText(11, 1));  // an absolute path: outside the folder
    const auto at = [this](const char* name) { return QDir(dir.path()).filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("100-1.crash")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("101-1.crash")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(at("102-1.crash")));
    ASSERT_TRUE(QFile::link(report, at("103-1.crash")));
    writeReport(QStringLiteral("104-1.crash"), reportText(11).leftJustified(2 << 20, '#'));
    writeReport(QStringLiteral("105-1.crash"), reportText(11));
    const QString deadPartial = QStringLiteral("106-%1.crash.partial").arg(pidOfNoProcess());
    const QString livePartial = QStringLiteral("107-%1.crash.partial").arg(::getppid());
    writeReport(deadPartial, "dovra-crash-report 1\n");
    writeReport(livePartial, "dovra-crash-report 1\n");

    LocalHttpServer server(200);
    BreadcrumbRing::global().clear();
    sendTo(server.port());

    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(remaining(),
              (QStringList{QStringLiteral("100-1.crash"), QStringLiteral("101-1.crash"),
                           QStringLiteral("102-1.crash"), QStringLiteral("103-1.crash"), livePartial}));
    EXPECT_EQ(loggedLines(), (std::vector<std::string>{
                                 "Crash report skipped: 100-1.crash (a symbolic link)",
                                 "Crash report skipped: 101-1.crash (a FIFO)",
                                 "Crash report skipped: 102-1.crash (a directory)",
                                 "Crash report skipped: 103-1.crash (a symbolic link)",
                                 "Unreadable crash report deleted: 104-1.crash",
                             }));
}

TEST_F(CrashUploaderTest, OnlyTheNewestReportsAreKept) {
    const int count = CrashUploader::kMaxReports + 5;
    for (int i = 0; i < count; ++i)
        writeReport(QStringLiteral("%1-1.crash").arg(1000 + i), reportText(11, 1000 + i));
    LocalHttpServer server(503);  // nothing is taken: what is left is what was kept
    BreadcrumbRing::global().clear();
    sendTo(server.port());

    QStringList newest;
    for (int i = count - CrashUploader::kMaxReports; i < count; ++i)
        newest.append(QStringLiteral("%1-1.crash").arg(1000 + i));
    EXPECT_EQ(remaining(), newest);
    EXPECT_EQ(loggedLines(), std::vector<std::string>{"Deleted 5 older crash reports: at most 20 are kept"});
}

TEST_F(CrashUploaderTest, AnAnswerThatNeverEndsIsCutOff) {
    writeReport(QStringLiteral("100-1.crash"), reportText(11));
    LocalHttpServer server(200);
    server.endlessBody = true;
    // Well within the transfer timeout: only the cut-off can end this reply.
    sendTo(server.port(), 10000);
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(remaining().isEmpty()) << "the status said taken";
}

}  // namespace
