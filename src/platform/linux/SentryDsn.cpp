/*
 * Splits a DSN into the key, project and base endpoint, then rebuilds the envelope URL and the
 * auth header from those parts.
 */
#include "platform/linux/SentryDsn.h"

namespace dovra {

std::optional<SentryDsn> SentryDsn::parse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool local = url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && local)) return std::nullopt;
    if (!url.query().isEmpty() || !url.fragment().isEmpty()) return std::nullopt;

    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = path.mid(slash + 1);
    if (slash < 0 || project.isEmpty()) return std::nullopt;

    SentryDsn dsn;
    dsn.m_text = text.trimmed();
    dsn.m_publicKey = url.userName();
    dsn.m_projectId = project;
    dsn.m_base.setScheme(scheme);
    dsn.m_base.setHost(url.host());
    // url.port() is -1 when no port was given, which leaves the base without one.
    dsn.m_base.setPort(url.port());
    dsn.m_base.setPath(path.left(slash));
    return dsn;
}

QUrl SentryDsn::envelopeUrl() const {
    QUrl url = m_base;
    url.setPath(m_base.path() + QStringLiteral("/api/") + m_projectId + QStringLiteral("/envelope/"));
    return url;
}

QByteArray SentryDsn::authHeader(const QString& client) const {
    return "Sentry sentry_version=7, sentry_key=" + m_publicKey.toUtf8() +
           ", sentry_client=" + client.toUtf8();
}

}  // namespace dovra
