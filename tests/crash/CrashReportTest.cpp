/*
 * Checks CrashReport::parse on a line-based report, including the input it must refuse, and the
 * JSON event that sentryEvent builds from the result: release, level, timestamp, exception frames,
 * debug images and breadcrumbs.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "platform/linux/CrashReport.h"

using namespace dovra;

namespace {

// Module lines give an index, base address, size, build id or "-", and a path that runs to the end
// of the line, spaces included. Frame lines give an address, then a module index and offset, or
// "-" for each. The report must close with "end".
const QByteArray kReport =
    "dovra-crash-report 1\n"
    "release dovra@1.0.0+3\n"
    "environment production\n"
    "os Linux 6.1.0-18-amd64 x86_64\n"
    "module 0 0x55d000000000 0x20000 0123456789abcdef0123456789abcdef01234567 ~/bin/my dovra\n"
    "module 1 0x7f0000000000 0x1000 - /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "signal 11 SIGSEGV\n"
    "code 1\n"
    "address 0x8\n"
    "time 1765700000123\n"
    "frame 0x55d000001234 0 0x1234\n"
    "frame 0x7f0000000042 1 0x42\n"
    "frame 0x1000 - -\n"
    "breadcrumb 1765699999000 DDC brightness failed: bus busy\n"
    "end\n";

TEST(CrashReport, ReadsACompleteReport) {
    const auto report = CrashReport::parse(kReport);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->release, QStringLiteral("dovra@1.0.0+3"));
    EXPECT_EQ(report->signal, 11);
    // "address 0x8" is read as hexadecimal.
    EXPECT_EQ(report->faultAddress, 8u);
    ASSERT_EQ(report->modules.size(), 2u);
    EXPECT_EQ(report->modules[0].path, QStringLiteral("~/bin/my dovra"));
    ASSERT_EQ(report->frames.size(), 3u);
    // A "-" module index becomes -1.
    EXPECT_EQ(report->frames[2].module, -1);
    ASSERT_EQ(report->breadcrumbs.size(), 1u);
    EXPECT_EQ(report->breadcrumbs[0].message, QStringLiteral("DDC brightness failed: bus busy"));
}

TEST(CrashReport, RefusesTruncatedOrForeignText) {
    // Refused inputs: no closing "end", an unknown first line, empty text, and a time that is not
    // a number.
    for (const QByteArray& text :
         {kReport.left(kReport.indexOf("end\n")), QByteArray("hello\nend\n"), QByteArray(),
          QByteArray(kReport).replace("time 1765700000123", "time soon")})
        EXPECT_FALSE(CrashReport::parse(text)) << text.toStdString();
}

TEST(CrashReport, EventListsFramesOutermostFirstWithTheirModules) {
    const QJsonObject event = CrashReport::parse(kReport)->sentryEvent(QStringLiteral("e1"));
    EXPECT_EQ(event.value("release").toString(), QStringLiteral("dovra@1.0.0+3"));
    EXPECT_EQ(event.value("level").toString(), QStringLiteral("fatal"));
    // The millisecond time 1765700000123 becomes 1765700000.123 seconds.
    EXPECT_DOUBLE_EQ(event.value("timestamp").toDouble(), 1765700000.123);
    const QJsonObject exception =
        event.value("exception").toObject().value("values").toArray().at(0).toObject();
    EXPECT_EQ(exception.value("type").toString(), QStringLiteral("SIGSEGV"));
    const QJsonArray frames = exception.value("stacktrace").toObject().value("frames").toArray();
    ASSERT_EQ(frames.size(), 3);
    // The frames are reversed: the report's last frame (0x1000) comes first, and frame 0 comes
    // last.
    EXPECT_EQ(frames.at(0).toObject().value("instruction_addr").toString(), QStringLiteral("0x1000"));
    EXPECT_EQ(frames.at(2).toObject().value("instruction_addr").toString(), QStringLiteral("0x55d000001234"));
    EXPECT_EQ(frames.at(2).toObject().value("package").toString(), QStringLiteral("~/bin/my dovra"));
    const QJsonArray images = event.value("debug_meta").toObject().value("images").toArray();
    ASSERT_EQ(images.size(), 2);
    const QJsonObject exe = images.at(0).toObject();
    EXPECT_EQ(exe.value("image_addr").toString(), QStringLiteral("0x55d000000000"));
    EXPECT_EQ(exe.value("code_id").toString(), QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    // First 16 bytes of the build id, the first three fields byte-swapped.
    EXPECT_EQ(exe.value("debug_id").toString(), QStringLiteral("67452301-ab89-efcd-0123-456789abcdef"));
    // The libc module has "-" for its build id, so it gets no debug_id.
    EXPECT_FALSE(images.at(1).toObject().contains("debug_id"));
    EXPECT_EQ(event.value("breadcrumbs").toObject().value("values").toArray().size(), 1);
    // The event must carry no user or server_name fields.
    EXPECT_FALSE(event.contains("user"));
    EXPECT_FALSE(event.contains("server_name"));
}

TEST(CrashReport, NoReleaseLineLeavesTheReleaseOut) {
    QByteArray text = kReport;
    text.replace("release dovra@1.0.0+3\n", "");
    const auto report = CrashReport::parse(text);
    ASSERT_TRUE(report);
    // With no release line, the event has no "release" key at all.
    EXPECT_FALSE(report->sentryEvent(QStringLiteral("e")).contains("release"));
}

}  // namespace
