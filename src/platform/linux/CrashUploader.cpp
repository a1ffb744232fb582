#include "platform/linux/CrashUploader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BuildConfig.h"
#include "core/Log.h"
#include "platform/linux/CrashHandler.h"
#include "platform/linux/CrashReport.h"

namespace dovra {

namespace {

constexpr int kTransferTimeoutMs = 30000;

QString clientName() { return QStringLiteral("dovra.crash/") + QStringLiteral(DOVRA_SHORT_VERSION); }

}  // namespace

CrashUploader::CrashUploader(SentryDsn dsn, QString directory, QObject* parent)
    : QObject(parent), m_dsn(std::move(dsn)), m_directory(std::move(directory)) {}

void CrashUploader::sendPending() {
    if (m_running) return;
    const QDir dir(m_directory);
    m_pending.clear();
    // Names begin with the time of the run, so name order is oldest first.
    for (const QString& name : dir.entryList(
             {QStringLiteral("*") + QLatin1String(CrashHandler::reportSuffix)}, QDir::Files, QDir::Name))
        m_pending.append(dir.filePath(name));
    m_running = true;
    sendNext();
}

QByteArray CrashUploader::envelope(const SentryDsn& dsn, const QJsonObject& event, const QString& eventId) {
    const QByteArray payload = QJsonDocument(event).toJson(QJsonDocument::Compact);
    const QJsonObject header{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("dsn"), dsn.text()},
        {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("length"), payload.size()}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
           QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

void CrashUploader::sendNext() {
    while (!m_pending.isEmpty()) {
        const QString path = m_pending.takeFirst();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;  // gone meanwhile
        const QByteArray text = file.readAll();
        file.close();
        const std::optional<CrashReport> report = CrashReport::parse(text);
        if (!report) {
            QFile::remove(path);
            logLine(QStringLiteral("Unreadable crash report deleted: ") + QFileInfo(path).fileName());
            continue;
        }
        // The same report always gets the same id, so a resend after a lost
        // answer is recognised as a duplicate.
        const QString eventId =
            QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
        QNetworkRequest request(m_dsn.envelopeUrl());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-sentry-envelope"));
        request.setRawHeader("X-Sentry-Auth", m_dsn.authHeader(clientName()));
        request.setHeader(QNetworkRequest::UserAgentHeader, clientName());
        request.setTransferTimeout(kTransferTimeoutMs);
        QNetworkReply* reply =
            m_network.post(request, envelope(m_dsn, report->sentryEvent(eventId), eventId));
        connect(reply, &QNetworkReply::finished, this, [this, reply, path] { handleReply(reply, path); });
        qCDebug(lcCrash) << "sending crash report" << QFileInfo(path).fileName();
        return;
    }
    stop();
}

void CrashUploader::handleReply(QNetworkReply* reply, const QString& path) {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString name = QFileInfo(path).fileName();
    if (status >= 200 && status < 300) {
        QFile::remove(path);
        qCDebug(lcCrash) << "crash report accepted" << name;
        sendNext();
    } else if (status >= 400 && status < 500 && status != 429) {
        QFile::remove(path);
        logLine(QStringLiteral("Crash report refused by the server (HTTP %1), deleted: %2")
                    .arg(status)
                    .arg(name));
        sendNext();
    } else {
        // No answer, rate-limited or a server fault: try again at a later start.
        qCDebug(lcCrash) << "crash report kept" << name << status << reply->errorString();
        stop();
    }
}

void CrashUploader::stop() {
    m_pending.clear();
    m_running = false;
    emit finished();
}

}  // namespace dovra
