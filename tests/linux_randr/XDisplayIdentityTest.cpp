#include <gtest/gtest.h>

#include "platform/linux/XDisplayIdentity.h"

using namespace dovra;

namespace {

// Each spelling with the display it names (its shortest spelling and its part
// of a file name); an empty name means it names none.
TEST(XDisplayIdentity, SpellingsOfOneDisplayGiveOneIdentity) {
    const struct {
        const char* spelling;
        const char* name;
        const char* fileNameText;
    } cases[] = {
        {":0", ":0", ":0"},
        {":0.0", ":0", ":0"},
        {"unix:0", ":0", ":0"},
        {"unix:0.0", ":0", ":0"},
        {"unix/:0", ":0", ":0"},
        {":0.1", ":0.1", ":0.1"},
        {":1", ":1", ":1"},
        {":01", ":1", ":1"},
        {"host:0", "host:0", "host:0"},
        {"host:0.0", "host:0", "host:0"},
        {"HOST:0", "host:0", "host:0"},
        {"tcp/host:0", "host:0", "host:0"},
        {"host:0.1", "host:0.1", "host:0.1"},
        // A TCP display on this machine is usually a forwarded one: not ":10".
        {"localhost:10.0", "localhost:10", "localhost:10"},
        {"[::1]:0", "::1:0", "::1:0"},
        {"::1:0", "::1:0", "::1:0"},
        // Bytes a file name should not carry, and the marker of a shortened host, are encoded.
        {"h%st:0", "h%st:0", "h%25st:0"},
        {"ho~st:2", "ho~st:2", "ho%7Est:2"},
        {"h\xc3\xb4st:0", "h\xc3\xb4st:0", "h%C3%B4st:0"},
        {"", nullptr, nullptr},
        {":", nullptr, nullptr},
        {"host", nullptr, nullptr},
        {":x", nullptr, nullptr},
        {":0.x", nullptr, nullptr},
        {":0.0.0", nullptr, nullptr},
        {":0 ", nullptr, nullptr},
        {":-1", nullptr, nullptr},
        {":1.-1", nullptr, nullptr},
        {"/tmp/.X11-unix/X0", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelling);
        const auto identity = XDisplayIdentity::fromName(QByteArray(c.spelling));
        ASSERT_EQ(identity.has_value(), c.name != nullptr);
        if (!identity) continue;
        EXPECT_EQ(identity->name(), QString::fromUtf8(c.name));
        EXPECT_EQ(identity->fileNameText(), QString::fromUtf8(c.fileNameText));
        EXPECT_EQ(*identity, *XDisplayIdentity::fromName(identity->name().toLocal8Bit()))
            << "the shortest spelling names the same display";
    }
    EXPECT_EQ(XDisplayIdentity::fromName(":0"), XDisplayIdentity::fromName("unix:0.0"));
    EXPECT_NE(XDisplayIdentity::fromName(":0"), XDisplayIdentity::fromName(":0.1"));
    EXPECT_NE(XDisplayIdentity::fromName(":0"), XDisplayIdentity::fromName("localhost:0"));
}

// Two long host names that differ only at the end stay apart, and each fits in
// a file name with room to spare.
TEST(XDisplayIdentity, ALongHostIsShortenedWithoutMergingTwo) {
    const QByteArray stem(200, 'a');
    const auto first = XDisplayIdentity::fromName(stem + "b:0");
    const auto second = XDisplayIdentity::fromName(stem + "c:0");
    ASSERT_TRUE(first && second);
    EXPECT_LE(first->fileNameText().size(), 100);
    EXPECT_NE(first->fileNameText(), second->fileNameText());
    EXPECT_TRUE(first->fileNameText().endsWith(QStringLiteral(":0")));
}

}  // namespace
