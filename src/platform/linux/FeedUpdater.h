#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "platform/Updater.h"

class QNetworkReply;
class QTimer;

namespace dovra {

// Update checks against a feed set at build time: a small JSON document
// {"version": "1.2.0", "url": "https://.../releases/1.2.0"} fetched with Qt
// Network. The feed must be HTTPS (plain HTTP only to this machine, for tests).
// A check compares the feed's version with the running one and reports the
// release page of a newer one; it downloads and runs nothing.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 10'000;
    // Larger feed documents are refused.
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;

    FeedUpdater(QUrl feed, QString currentVersion, int timeoutMs = kDefaultTimeoutMs);
    ~FeedUpdater() override;

    void start() override;
    bool hasFeed() const override { return isAllowedFeed(m_feed); }
    bool canCheckForUpdates() override { return m_canCheck; }
    void checkForUpdates() override;
    bool isChecking() override;

    // Whether a feed address may be fetched at all.
    static bool isAllowedFeed(const QUrl& feed);
    // The outcome for a feed document, given the running version.
    static CheckResult evaluate(const QByteArray& document, const QString& currentVersion);

private:
    void setCanCheck(bool value);
    void finish(const CheckResult& result);
    void onReplyFinished();

    QUrl m_feed;
    QString m_currentVersion;
    int m_timeoutMs;
    bool m_started = false;
    bool m_canCheck = false;
    bool m_timedOut = false;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_deadline;
};

}  // namespace dovra
