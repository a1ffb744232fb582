#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace dovra {

// A crash-report endpoint, https://KEY@HOST[:PORT][/PATH]/PROJECT. Plain http
// is accepted only for this machine (127.0.0.1, localhost), where tests run a
// server of their own.
class SentryDsn {
public:
    static std::optional<SentryDsn> parse(const QString& dsn);

    const QString& text() const { return m_text; }
    const QString& publicKey() const { return m_publicKey; }
    const QString& projectId() const { return m_projectId; }

    // https://HOST[:PORT][/PATH]/api/PROJECT/envelope/
    QUrl envelopeUrl() const;
    // The X-Sentry-Auth header value.
    QByteArray authHeader(const QString& client) const;

private:
    QString m_text;
    QUrl m_base;  // scheme, host, port and path prefix
    QString m_publicKey;
    QString m_projectId;
};

}  // namespace dovra
