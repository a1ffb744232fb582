/*
 * Checks a JSON feed for a newer version, one request at a time. start must come first;
 * checkForUpdates then sends a GET and arms a single-shot deadline, onReplyFinished turns the
 * reply into a result, and evaluate judges the document. m_canCheck is false while a reply is
 * pending and otherwise follows whether the feed address is allowed, and every change is
 * announced. The timeout and the size limit both end the reply by aborting it, and m_timedOut
 * tells the two apart.
 */
#include "platform/linux/FeedUpdater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "platform/linux/VersionNumber.h"

namespace dovra {

namespace {

Updater::CheckResult failure(const QString& message) {
    Updater::CheckResult r;
    r.outcome = Updater::CheckResult::Outcome::failed;
    r.message = message;
    return r;
}

bool isLoopbackHost(const QString& host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

}  // namespace

FeedUpdater::FeedUpdater(QUrl feed, QString currentVersion, int timeoutMs)
    : m_feed(std::move(feed)),
      m_currentVersion(std::move(currentVersion)),
      m_timeoutMs(timeoutMs),
      m_deadline(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    // m_timedOut is set before the abort, so onReplyFinished reports a timeout rather than an
    // answer that was too large.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply) return;
        m_timedOut = true;
        m_reply->abort();
    });
}

FeedUpdater::~FeedUpdater() {
    // Disconnected first so the finished signal from the abort cannot call into an object being
    // destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool FeedUpdater::isAllowedFeed(const QUrl& feed) {
    if (!feed.isValid() || feed.host().isEmpty()) return false;
    if (feed.scheme() == QLatin1String("https")) return true;
    return feed.scheme() == QLatin1String("http") && isLoopbackHost(feed.host());
}

void FeedUpdater::start() {
    m_started = true;
    // A check still in flight keeps checking disabled until finish re-enables it.
    setCanCheck(isAllowedFeed(m_feed) && !m_reply);
}

void FeedUpdater::setCanCheck(bool value) {
    if (m_canCheck == value) return;
    m_canCheck = value;
    notifyCanCheckForUpdatesChanged();
}

void FeedUpdater::checkForUpdates() {
    // Ignored before start, with a disallowed feed, and while a reply is pending.
    if (!m_started || !m_canCheck) return;
    setCanCheck(false);
    m_timedOut = false;

    QNetworkRequest request(m_feed);
    // Redirects are followed except ones that go from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // Once more than kMaxFeedBytes sit unread, the reply is aborted; it ends with
        // OperationCanceledError, which becomes the "too large" message.
        if (m_reply && m_reply->bytesAvailable() > kMaxFeedBytes) m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &FeedUpdater::onReplyFinished);
    m_deadline->start(m_timeoutMs);
}

// The QPointer turns null once the reply is deleted, so this never reports a reply that is gone.
bool FeedUpdater::isChecking() { return !m_reply.isNull(); }

void FeedUpdater::onReplyFinished() {
    QNetworkReply* reply = m_reply;
    // Cleared first so isChecking is false and finish can enable checks again; with no reply
    // pending there is nothing to report.
    m_reply = nullptr;
    m_deadline->stop();
    if (!reply) return;
    reply->deleteLater();

    if (m_timedOut) {
        finish(failure(
            QStringLiteral("Could not check for updates: the update server did not answer in time.")));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Past the timeout branch, a cancel can only come from the size abort in readyRead.
        const QString reason = reply->error() == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("the answer was too large")
                                   : reply->errorString();
        finish(failure(QStringLiteral("Could not check for updates: %1").arg(reason)));
        return;
    }
    const QByteArray body = reply->readAll();
    // Checked again on the whole body, since readyRead only sees what is buffered at that moment.
    if (body.size() > kMaxFeedBytes) {
        finish(failure(QStringLiteral("Could not check for updates: the answer was too large")));
        return;
    }
    finish(evaluate(body, m_currentVersion));
}

Updater::CheckResult FeedUpdater::evaluate(const QByteArray& document, const QString& currentVersion) {
    const QString unreadable =
        QStringLiteral("Could not check for updates: the update information is unreadable.");
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) return failure(unreadable);
    const QJsonObject object = json.object();
    const QJsonValue versionValue = object.value(QStringLiteral("version"));
    const QJsonValue urlValue = object.value(QStringLiteral("url"));
    if (!versionValue.isString() || !urlValue.isString()) return failure(unreadable);

    const auto latest = VersionNumber::parse(versionValue.toString());
    const QUrl page(urlValue.toString(), QUrl::StrictMode);
    // Only a web page is ever handed to the desktop.
    const bool pageIsWeb =
        page.isValid() && !page.host().isEmpty() &&
        (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"));
    if (!latest || !pageIsWeb) return failure(unreadable);

    const auto current = VersionNumber::parse(currentVersion);
    CheckResult result;
    result.latestVersion = versionValue.toString().trimmed();
    // A running version that does not parse cannot be compared, so any valid feed counts as an
    // update.
    if (current && latest->compare(*current) <= 0) {
        result.outcome = CheckResult::Outcome::upToDate;
    } else {
        result.outcome = CheckResult::Outcome::updateAvailable;
        result.releasePage = page;
    }
    return result;
}

void FeedUpdater::finish(const CheckResult& result) {
    // Checks are re-enabled before listeners are told, so a listener can start another check from
    // the callback.
    setCanCheck(isAllowedFeed(m_feed));
    notifyCheckFinished(result);
}

}  // namespace dovra
