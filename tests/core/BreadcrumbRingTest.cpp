/*
 * Checks that the breadcrumb ring keeps only its newest capacity lines, oldest first, turns line
 * breaks into spaces, cuts long text to textSize, and that logLine writes into the global ring.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BreadcrumbRing.h"
#include "core/Log.h"

using namespace dovra;

namespace {

std::vector<std::string> kept(const BreadcrumbRing& ring) {
    std::vector<std::string> lines;
    // Copies each kept line by its stored length, in the order forEach gives them.
    ring.forEach([&](const BreadcrumbRing::Line& l) { lines.emplace_back(l.text, l.length); });
    return lines;
}

TEST(BreadcrumbRing, KeepsTheNewestLinesOldestFirstInOneLineEach) {
    BreadcrumbRing ring;
    EXPECT_TRUE(kept(ring).empty());
    for (int i = 0; i < BreadcrumbRing::capacity + 5; ++i) {
        const std::string line = "line " + std::to_string(i);
        ring.record(line.data(), line.size(), 1000 + i);
    }
    const std::vector<std::string> lines = kept(ring);
    ASSERT_EQ(lines.size(), size_t(BreadcrumbRing::capacity));
    EXPECT_EQ(lines.front(), "line 5");
    EXPECT_EQ(lines.back(), "line " + std::to_string(BreadcrumbRing::capacity + 4));

    ring.clear();
    const std::string multi = "first\nsecond\r";
    const std::string longLine(BreadcrumbRing::textSize + 50, 'x');
    ring.record(multi.data(), multi.size(), 1);
    ring.record(longLine.data(), longLine.size(), 2);
    const std::vector<std::string> after = kept(ring);
    ASSERT_EQ(after.size(), 2u);
    // Each '\n' and '\r' becomes a space, so the entry stays on one line.
    EXPECT_EQ(after[0], "first second ");
    // The text is cut to exactly textSize characters, 50 fewer than were recorded.
    EXPECT_EQ(after[1], std::string(BreadcrumbRing::textSize, 'x'));
}

TEST(BreadcrumbRing, LogLinesAreKept) {
    BreadcrumbRing::global().clear();
    logLine(QStringLiteral("DDC brightness failed: bus busy"));
    const std::vector<std::string> lines = kept(BreadcrumbRing::global());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DDC brightness failed: bus busy");
}

}  // namespace
