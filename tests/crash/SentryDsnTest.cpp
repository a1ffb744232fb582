#include <gtest/gtest.h>

#include "platform/linux/SentryDsn.h"

using namespace dovra;

TEST(SentryDsn, ParsesEndpointsIntoTheirEnvelopeAddress) {
    struct Case {
        const char* dsn;
        const char* envelope;  // nullptr: refused
    };
    for (const Case& c : {
             Case{"https://abc123@o1.ingest.example.io/4501",
                  "https://o1.ingest.example.io/api/4501/envelope/"},
             Case{"https://abc123:secret@example.io:8443/reports/77/",
                  "https://example.io:8443/reports/api/77/envelope/"},
             Case{"http://k@127.0.0.1:9000/5", "http://127.0.0.1:9000/api/5/envelope/"},
             Case{"http://k@localhost/5", "http://localhost/api/5/envelope/"},
             Case{"http://k@example.io/5", nullptr},  // plain http leaves this machine: refused
             Case{"https://example.io/5", nullptr},   // no key
             Case{"https://k@example.io", nullptr},   // no project
             Case{"https://k@example.io/", nullptr},
             Case{"ftp://k@example.io/5", nullptr},
             Case{"not a url", nullptr},
             Case{"", nullptr},
         }) {
        const auto dsn = SentryDsn::parse(QString::fromUtf8(c.dsn));
        ASSERT_EQ(dsn.has_value(), c.envelope != nullptr) << c.dsn;
        if (dsn) {
            EXPECT_EQ(dsn->envelopeUrl().toString(), QString::fromUtf8(c.envelope)) << c.dsn;
        }
    }
}

TEST(SentryDsn, AuthHeaderCarriesOnlyThePublicKey) {
    const auto dsn = SentryDsn::parse(QStringLiteral("https://pub:secret@example.io/9"));
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->authHeader(QStringLiteral("dovra.crash/1.0")),
              QByteArray("Sentry sentry_version=7, sentry_key=pub, sentry_client=dovra.crash/1.0"));
}
