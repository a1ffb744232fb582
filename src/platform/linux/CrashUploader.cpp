/*
 * Uploads waiting crash reports one at a time, with all file work on the thread pool and all
 * network work on this object's thread. sendPending runs prepare in the background to tidy the
 * folder and list reports oldest first. sendNext takes one path and loads and parses it in the
 * background, then send either drops the report or posts it. handleReply deletes or keeps the file
 * and either goes on with sendNext or ends the run through stop. m_running keeps a second run from
 * overlapping one in progress, and m_pending holds the paths still to go.
 */
#include "platform/linux/CrashUploader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

#include "BuildConfig.h"
#include "core/Log.h"
#include "platform/linux/CrashHandler.h"
#include "platform/linux/CrashReport.h"
#include "platform/linux/StateFile.h"

namespace dovra {

namespace {

// A transfer that stalls this long is aborted; the reply then has no HTTP status, so handleReply
// keeps the report.
constexpr int kTransferTimeoutMs = 30000;

// Used both as the User-Agent and as the client name passed to authHeader.
QString clientName() { return QStringLiteral("dovra.crash/") + QStringLiteral(DOVRA_SHORT_VERSION); }

// Runs `job` on the thread pool and hands its result to `done` on the owner's
// thread; nothing is handed over once the owner is gone.
template <typename Job, typename Done>
void runInBackground(QObject* owner, Job job, Done done) {
    using Result = decltype(job());
    // The watcher is parented to owner and the connection's context is owner, so `done` runs on
    // owner's thread, and deleting owner deletes the watcher and its connection before anything is
    // handed over.
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // The future is set only after connecting, so a job that has already finished still delivers
    // its result through the connection.
    watcher->setFuture(QtConcurrent::run(std::move(job)));
}

}  // namespace

CrashUploader::CrashUploader(SentryDsn dsn, QString directory, QObject* parent)
    : QObject(parent), m_dsn(std::move(dsn)), m_directory(std::move(directory)) {}

// The outcome of reading one report off the main thread: gone when the file vanished, skipped when
// it is refused and not a regular file, unreadable when it is refused though regular or fails to
// parse, report otherwise.
struct CrashUploader::Loaded {
    enum class Kind { gone, report, skipped, unreadable };
    Kind kind = Kind::gone;
    // The raw bytes are kept so that send can hash them into the event id.
    QByteArray text;
    std::optional<CrashReport> report;
    QString problem;
};

void CrashUploader::sendPending() {
    // A call while a run is in progress is ignored; only stop clears m_running.
    if (m_running) return;
    m_running = true;
    m_pending.clear();
    // The directory is captured by value because prepare runs on another thread and touches no
    // member.
    runInBackground(
        this, [directory = m_directory] { return prepare(directory); },
        [this](const QStringList& pending) {
            m_pending = pending;
            sendNext();
        });
}

QStringList CrashUploader::prepare(const QString& directory) {
    const QDir dir(directory);
    // System and Hidden make sockets, FIFOs, devices and dot files named like reports show up as
    // well, so they can be tidied or skipped like any report.
    const QDir::Filters everything = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    const QString suffix = QLatin1String(CrashHandler::reportSuffix);
    // unlink removes a symbolic link itself, never its target; it reports whether the entry is
    // gone.
    const auto remove = [&dir](const QString& name) {
        return ::unlink(QFile::encodeName(dir.filePath(name)).constData()) == 0;
    };

    // "<time>-<pid>.crash.partial": a crash that did not finish writing, unless
    // that process is writing it now.
    const QRegularExpression partial(QStringLiteral(R"(^\d+-(\d{1,10})\.crash\.partial$)"));
    // Directories are left out here. Any other entry ending in ".partial" is deleted unless its
    // name matches the pattern and ownedByOtherProcess returns true for the pid taken from it,
    // e.g. 4242 from "123-4242.crash.partial".
    for (const QString& name : dir.entryList({QStringLiteral("*") + suffix + QStringLiteral(".partial")},
                                             everything & ~QDir::Dirs)) {
        const QRegularExpressionMatch match = partial.match(name);
        // A name without the pattern is removed outright; the pid has at most 10 digits, so
        // toLongLong cannot overflow.
        if (!match.hasMatch() || !StateFile::ownedByOtherProcess(match.captured(1).toLongLong()))
            remove(name);
    }

    // Names begin with the time of the run, so name order is oldest first.
    QStringList names = dir.entryList({QStringLiteral("*") + suffix}, everything, QDir::Name);
    // Example: with 23 reports and kMaxReports at 20, the first 3 names, the oldest, are unlinked
    // and the last 20 are kept.
    if (names.size() > kMaxReports) {
        int deleted = 0;
        for (const QString& name : names.mid(0, names.size() - kMaxReports)) deleted += remove(name) ? 1 : 0;
        // The list is trimmed whether or not each unlink worked, so an old report that could not
        // be deleted is still not sent in this run.
        names = names.mid(names.size() - kMaxReports);
        if (deleted > 0)
            logLine(QStringLiteral("Deleted %1 older crash reports: at most %2 are kept")
                        .arg(deleted)
                        .arg(kMaxReports));
    }
    QStringList paths;
    for (const QString& name : names) paths.append(dir.filePath(name));
    return paths;
}

CrashUploader::Loaded CrashUploader::loadReport(const QString& path) {
    Loaded loaded;
    StateFile::Contents contents = StateFile::read(path, kMaxReportBytes, StateFile::Links::refuse);
    switch (contents.status) {
        // A file that vanished between listing and reading is gone; send moves on without a log
        // line.
        case StateFile::Contents::Status::missing: return loaded;
        case StateFile::Contents::Status::refused:
            // A report too large to be one of ours is deleted like any unreadable one;
            // a link, a FIFO or a device is not ours to delete.
            loaded.kind = contents.regularFile ? Loaded::Kind::unreadable : Loaded::Kind::skipped;
            loaded.problem = contents.problem;
            return loaded;
        case StateFile::Contents::Status::read: break;
    }
    // A file that reads but does not parse becomes unreadable, and send deletes it.
    loaded.report = CrashReport::parse(contents.data);
    loaded.kind = loaded.report ? Loaded::Kind::report : Loaded::Kind::unreadable;
    // Moved only after parse has used the bytes.
    loaded.text = std::move(contents.data);
    return loaded;
}

QByteArray CrashUploader::envelope(const SentryDsn& dsn, const QJsonObject& event, const QString& eventId) {
    // Compact JSON has no newlines, which the line-per-part framing needs; the item's length is
    // the payload's byte count.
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
    if (m_pending.isEmpty()) {
        stop();
        return;
    }
    // takeFirst keeps the oldest-first order from prepare.
    const QString path = m_pending.takeFirst();
    runInBackground(
        this, [path] { return loadReport(path); },
        [this, path](const Loaded& loaded) { send(path, loaded); });
}

void CrashUploader::send(const QString& path, const Loaded& loaded) {
    const QString name = QFileInfo(path).fileName();
    switch (loaded.kind) {
        case Loaded::Kind::gone: sendNext(); return;
        case Loaded::Kind::skipped:
            logLine(QStringLiteral("Crash report skipped: %1 (%2)").arg(name, loaded.problem));
            sendNext();
            return;
        case Loaded::Kind::unreadable:
            // The result of the remove is not checked; a file that remains is listed again by
            // prepare at a later start.
            QFile::remove(path);
            logLine(QStringLiteral("Unreadable crash report deleted: ") + name);
            sendNext();
            return;
        case Loaded::Kind::report: break;
    }
    // The same report always gets the same id, so a resend after a lost
    // answer is recognised as a duplicate.
    const QString eventId =
        QString::fromLatin1(QCryptographicHash::hash(loaded.text, QCryptographicHash::Md5).toHex());
    QNetworkRequest request(m_dsn.envelopeUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth", m_dsn.authHeader(clientName()));
    request.setHeader(QNetworkRequest::UserAgentHeader, clientName());
    request.setTransferTimeout(kTransferTimeoutMs);
    // loadReport sets `report` whenever kind is report, so it holds a value here.
    QNetworkReply* reply =
        m_network.post(request, envelope(m_dsn, loaded.report->sentryEvent(eventId), eventId));
    // Only the status matters: the body is dropped as it comes, and an endless one is cut off.
    m_replyBytes = 0;
    // The buffer cap keeps Qt from holding more than kMaxReplyBytes between readyRead signals.
    reply->setReadBufferSize(kMaxReplyBytes);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // Bytes are skipped, not stored, and counted; past kMaxReplyBytes the reply is aborted,
        // finished still fires, and handleReply sees whatever status had already arrived.
        m_replyBytes += reply->skip(reply->bytesAvailable());
        if (m_replyBytes > kMaxReplyBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] { handleReply(reply, path); });
    qCDebug(lcCrash) << "sending crash report" << name;
}

void CrashUploader::handleReply(QNetworkReply* reply, const QString& path) {
    // deleteLater, because this runs from the reply's own finished signal.
    reply->deleteLater();
    // A reply with no HTTP status, after a network failure or timeout, reads as 0 and falls to the
    // branch that keeps the report.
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
        // Stopping here drops the newer paths from m_pending too; their files stay on disk for a
        // later start.
        stop();
    }
}

// Every run that ends, whether the list ran out or a report was kept, ends here, so m_running is
// cleared and finished emitted on both paths.
void CrashUploader::stop() {
    m_pending.clear();
    m_running = false;
    emit finished();
}

}  // namespace dovra
