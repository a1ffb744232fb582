/*
 * Tests the update check: version parsing and ordering, which feed URLs are accepted, how a feed's
 * JSON is judged against the running version, and full checks against a tiny HTTP server on the
 * loopback address. Network tests go through runCheck, which attaches an observer, starts a check,
 * pumps the event loop until checkFinished fires, and records canCheckForUpdates and isChecking
 * along the way. A FeedUpdater must be started with start() before any check runs.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

#include "platform/linux/FeedUpdater.h"
#include "platform/linux/VersionNumber.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;
using Outcome = Updater::CheckResult::Outcome;

// Parts compare as numbers, and missing trailing parts count as zero, so 1.10.0 beats 1.9.9 and
// 1.2 equals 1.2.0. Surrounding spaces and a leading v are accepted.
TEST(VersionNumber, ComparesPartByPartAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.9", 1}, {"1.2", "1.2.0", 0},   {"0.1.0", "0.1.1", -1},
        {"v2.0", "1.99", 1},    {" 3 ", "3.0.0.0", 0}, {"1.0.10", "1.0.9", 1},
    };
    for (const auto& c : cases) {
        const auto a = VersionNumber::parse(QString::fromUtf8(c.a));
        const auto b = VersionNumber::parse(QString::fromUtf8(c.b));
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(a->compare(*b), c.order) << c.a << " vs " << c.b;
    }
    // Refused: empty text, an empty part, a suffix, words, a trailing dot, a ten-digit part and a
    // leading minus.
    for (const char* bad : {"", "1..2", "1.2-beta", "one", "1.2.", "1234567890", "-1"})
        EXPECT_FALSE(VersionNumber::parse(QString::fromUtf8(bad))) << bad;
}

TEST(FeedUpdater, OnlyHttpsFeedsOrPlainHttpToThisMachine) {
    EXPECT_TRUE(FeedUpdater::isAllowedFeed(QUrl(QStringLiteral("https://example.org/feed.json"))));
    EXPECT_TRUE(FeedUpdater::isAllowedFeed(QUrl(QStringLiteral("http://127.0.0.1:8080/feed.json"))));
    EXPECT_TRUE(FeedUpdater::isAllowedFeed(QUrl(QStringLiteral("http://localhost/feed.json"))));
    EXPECT_FALSE(FeedUpdater::isAllowedFeed(QUrl(QStringLiteral("http://example.org/feed.json"))));
    EXPECT_FALSE(FeedUpdater::isAllowedFeed(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(FeedUpdater::isAllowedFeed(QUrl()));
}

// Against running version 0.1.0, a newer version gives updateAvailable and an equal or older one
// gives upToDate; 0.1 counts as 0.1.0, and 0.10.0 counts as newer. These all fail: a release URL
// that is not a web page, a non-string or unparsable version, a missing field, a non-object,
// truncated JSON and an empty body.
TEST(FeedUpdater, EvaluatesTheFeedDocument) {
    struct Case {
        const char* document;
        Outcome outcome;
    } cases[] = {
        {R"({"version":"0.2.0","url":"https://example.org/r/0.2.0"})", Outcome::updateAvailable},
        {R"({"version":"0.1.0","url":"https://example.org/r/0.1.0"})", Outcome::upToDate},
        {R"({"version":"0.0.9","url":"https://example.org/r/0.0.9"})", Outcome::upToDate},
        {R"({"version":"0.1","url":"https://example.org/r"})", Outcome::upToDate},
        {R"({"version":"0.10.0","url":"https://example.org/r"})", Outcome::updateAvailable},
        {R"({"version":"0.2.0","url":"file:///bin/sh"})", Outcome::failed},  // never a non-web page
        {R"j({"version":"0.2.0","url":"javascript:alert(1)"})j", Outcome::failed},
        {R"({"version":"latest","url":"https://example.org/r"})", Outcome::failed},
        {R"({"version":2,"url":"https://example.org/r"})", Outcome::failed},
        {R"({"url":"https://example.org/r"})", Outcome::failed},
        {R"(["0.2.0"])", Outcome::failed},
        {R"({"version":"0.2.0",)", Outcome::failed},
        {"", Outcome::failed},
    };
    for (const auto& c : cases) {
        const auto result = FeedUpdater::evaluate(QByteArray(c.document), QStringLiteral("0.1.0"));
        EXPECT_EQ(result.outcome, c.outcome) << c.document;
        // Every failure must carry a message for the user.
        if (result.outcome == Outcome::failed) {
            EXPECT_FALSE(result.message.isEmpty()) << c.document;
        }
    }
    // On success the result also carries the feed's version text and its release page.
    const auto found = FeedUpdater::evaluate(R"({"version":"0.2.0","url":"https://example.org/r/0.2.0"})",
                                             QStringLiteral("0.1.0"));
    EXPECT_EQ(found.latestVersion, "0.2.0");
    EXPECT_EQ(found.releasePage, QUrl(QStringLiteral("https://example.org/r/0.2.0")));
}

namespace {

// A feed server on 127.0.0.1 that answers every request with one fixed
// response, or never answers at all.
class FeedServer {
public:
    // Listening without a port lets the system pick a free one, which url() reads back. The
    // requests field counts each accepted connection, whether answered or not.
    explicit FeedServer(std::optional<QByteArray> response) : m_response(std::move(response)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++requests;
                if (!m_response) continue;  // keeps the connection open and silent
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Replies only after the blank line ending the request headers has arrived.
                    // Content-Length and Connection: close let the client find the body's end
                    // before the socket is closed.
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n");
                    socket->write("Content-Length: " + QByteArray::number(m_response->size()) + "\r\n\r\n");
                    socket->write(*m_response);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(m_server.serverPort()));
    }
    int requests = 0;

private:
    QTcpServer m_server;
    std::optional<QByteArray> m_response;
};

struct CheckRun {
    std::optional<Updater::CheckResult> result;
    std::vector<bool> canCheckSeen;
    // isChecking() once the check has started, and when its outcome arrives.
    std::vector<bool> checkingSeen;
};

// The first checkingSeen entry is inserted at the front so it stays first even if checkFinished
// fired during checkForUpdates itself. The observer is removed before returning because its
// lambdas capture run and updater by reference.
CheckRun runCheck(FeedUpdater& updater, int timeoutMs = 5000) {
    CheckRun run;
    Updater::Observer observer;
    observer.canCheckForUpdatesChanged = [&] { run.canCheckSeen.push_back(updater.canCheckForUpdates()); };
    observer.checkFinished = [&](const Updater::CheckResult& r) {
        run.result = r;
        run.checkingSeen.push_back(updater.isChecking());
    };
    const int token = updater.addObserver(observer);
    updater.checkForUpdates();
    run.checkingSeen.insert(run.checkingSeen.begin(), updater.isChecking());
    runUntil([&] { return run.result.has_value(); }, timeoutMs);
    updater.removeObserver(token);
    return run;
}

}  // namespace

// A checkForUpdates call before start() must send nothing. drainEvents lets any stray request
// reach the server before requests is checked to be 0.
TEST(FeedUpdater, CannotCheckBeforeItStartsNorWithoutAnAllowedFeed) {
    FeedServer server(QByteArray("{}"));
    FeedUpdater updater(server.url(), QStringLiteral("0.1.0"));
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    updater.start();
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(updater.hasFeed());

    // Never, and the General tab says so rather than greying the button out.
    FeedUpdater noFeed(QUrl(), QStringLiteral("0.1.0"));
    noFeed.start();
    EXPECT_FALSE(noFeed.canCheckForUpdates());
    EXPECT_FALSE(noFeed.hasFeed());
    FeedUpdater plainHttp(QUrl(QStringLiteral("http://example.org/feed.json")), QStringLiteral("0.1.0"));
    plainHttp.start();
    EXPECT_FALSE(plainHttp.canCheckForUpdates());
    EXPECT_FALSE(plainHttp.hasFeed());
    drainEvents();
    EXPECT_EQ(server.requests, 0);
}

// Each case uses a fresh server and updater. A canCheckSeen of {false, true} means exactly two
// change notifications, one as the check starts and one as it ends. A malformed body leaves
// latestVersion empty.
TEST(FeedUpdater, ChecksAgainstALocalServer) {
    struct Case {
        const char* name;
        QByteArray body;
        Outcome outcome;
        const char* version;
    } cases[] = {
        {"newer", R"({"version": "0.2.0", "url": "https://example.org/releases/0.2.0"})",
         Outcome::updateAvailable, "0.2.0"},
        {"same", R"({"version": "0.1.0", "url": "https://example.org/releases/0.1.0"})", Outcome::upToDate,
         "0.1.0"},
        {"malformed", R"({"version": "0.2.0", "url": )", Outcome::failed, ""},
    };
    for (const auto& c : cases) {
        FeedServer server(c.body);
        FeedUpdater updater(server.url(), QStringLiteral("0.1.0"));
        updater.start();
        const CheckRun run = runCheck(updater);
        ASSERT_TRUE(run.result) << c.name;
        EXPECT_EQ(run.result->outcome, c.outcome) << c.name;
        EXPECT_EQ(run.result->latestVersion, QString::fromUtf8(c.version)) << c.name;
        // No second check while one runs; checks may start again afterwards.
        EXPECT_EQ(run.canCheckSeen, (std::vector<bool>{false, true})) << c.name;
        EXPECT_EQ(run.checkingSeen, (std::vector<bool>{true, false})) << c.name;
        EXPECT_EQ(server.requests, 1) << c.name;
    }
}

TEST(FeedUpdater, AServerThatNeverAnswersTimesOutWithOneMessage) {
    FeedServer server(std::nullopt);
    // The third argument, 200, shortens the wait so the check fails well inside runCheck's 5000
    // ms. Afterwards a new check is allowed again.
    FeedUpdater updater(server.url(), QStringLiteral("0.1.0"), 200);
    updater.start();
    const CheckRun run = runCheck(updater);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->outcome, Outcome::failed);
    EXPECT_TRUE(run.result->message.contains(QStringLiteral("did not answer in time")))
        << run.result->message.toStdString();
    EXPECT_TRUE(updater.canCheckForUpdates());
}

TEST(FeedUpdater, ARefusedConnectionFails) {
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    FeedUpdater updater(QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port)),
                        QStringLiteral("0.1.0"));
    updater.start();
    const CheckRun run = runCheck(updater);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->outcome, Outcome::failed);
    EXPECT_TRUE(run.result->message.startsWith(QStringLiteral("Could not check for updates")));
}
