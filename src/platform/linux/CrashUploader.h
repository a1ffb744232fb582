#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/linux/SentryDsn.h"

class QNetworkReply;

namespace dovra {

// Sends the crash reports waiting in a folder to the endpoint, one at a time,
// and deletes each only once the endpoint has taken it (2xx). A report the
// endpoint refuses for good (4xx other than 429), or that cannot be read, is
// deleted with one line; a network failure, 429 or 5xx keeps it and everything
// after it for a later start.
//
// The folder is the user's: files are read off the main thread, only regular
// files (no symbolic links) of at most kMaxReportBytes; anything else named
// like a report is skipped with one line. Before sending, reports a killed
// crash left half-written (".partial") are removed, and only the kMaxReports
// newest reports are kept (older ones deleted with one line). An answer's body
// is read no further than kMaxReplyBytes.
class CrashUploader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxReportBytes = 1 << 20;
    static constexpr qint64 kMaxReplyBytes = 64 << 10;
    static constexpr int kMaxReports = 20;

    CrashUploader(SentryDsn dsn, QString directory, QObject* parent = nullptr);

    // Starts sending; returns at once. finished() follows when done.
    void sendPending();

    // One event as an envelope: header, item header, payload, one line each.
    static QByteArray envelope(const SentryDsn& dsn, const QJsonObject& event, const QString& eventId);

signals:
    void finished();

private:
    struct Loaded;
    // Tidies the folder and lists the reports to send, oldest first.
    static QStringList prepare(const QString& directory);
    static Loaded loadReport(const QString& path);

    void sendNext();
    void send(const QString& path, const Loaded& loaded);
    void handleReply(QNetworkReply* reply, const QString& path);
    void stop();

    SentryDsn m_dsn;
    QString m_directory;
    QNetworkAccessManager m_network;
    QStringList m_pending;
    qint64 m_replyBytes = 0;
    bool m_running = false;
};

}  // namespace dovra
