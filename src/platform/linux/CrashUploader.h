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

// Sends the crash reports waiting in a folder to the endpoint, one at a time on
// the main loop, and deletes each only once the endpoint has taken it (2xx).
// A report the endpoint refuses for good (4xx other than 429), or that cannot
// be read, is deleted with one line; a network failure, 429 or 5xx keeps it
// and everything after it for a later start.
class CrashUploader : public QObject {
    Q_OBJECT
public:
    CrashUploader(SentryDsn dsn, QString directory, QObject* parent = nullptr);

    // Starts sending; returns at once. finished() follows when done.
    void sendPending();

    // One event as an envelope: header, item header, payload, one line each.
    static QByteArray envelope(const SentryDsn& dsn, const QJsonObject& event, const QString& eventId);

signals:
    void finished();

private:
    void sendNext();
    void handleReply(QNetworkReply* reply, const QString& path);
    void stop();

    SentryDsn m_dsn;
    QString m_directory;
    QNetworkAccessManager m_network;
    QStringList m_pending;
    bool m_running = false;
};

}  // namespace dovra
