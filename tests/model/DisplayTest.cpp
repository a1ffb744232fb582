/*
 * Tests Display::persistentId, built as vendor-model-serial or, without a usable serial,
 * vendor-model-id, and checks that equality and both hashes look at the id alone.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/Display.h"

using namespace dovra;

namespace {
// The three trailing members are fixed, so the cases differ only in id, names and serial.
Display display(DisplayId id, QString vendor, QString model, std::optional<QString> serial) {
    return Display{id, std::move(vendor), std::move(model), std::move(serial), false, true, std::nullopt};
}
}  // namespace

TEST(DisplayPersistentId, FormsAndEdgeCases) {
    struct Case {
        const char* name;
        Display display;
        const char* key;
    };
    // An empty serial counts as absent, so the id (7) is used, while a serial of spaces is kept as
    // written. Names are joined raw with "-" and the id is written in unsigned decimal.
    const Case cases[] = {
        {"serial present", display(7, "Acme", "Panel27", "12345"), "Acme-Panel27-12345"},
        {"serial absent", display(7, "Acme", "Panel27", std::nullopt), "Acme-Panel27-7"},
        {"serial empty", display(7, "Acme", "Panel27", ""), "Acme-Panel27-7"},
        {"serial of spaces kept", display(7, "Acme", "Panel27", "  "), "Acme-Panel27-  "},
        {"largest id in decimal", display(4294967295u, "A", "B", std::nullopt), "A-B-4294967295"},
        {"id zero", display(0, "A", "B", std::nullopt), "A-B-0"},
        {"empty vendor", display(1, "", "Panel", std::nullopt), "-Panel-1"},
        {"empty vendor and model", display(1, "", "", std::nullopt), "--1"},
        {"names not trimmed", display(1, " A ", "B ", "S"), " A -B -S"},
        {"non-ASCII names",
         display(1, QString::fromUtf8("\u00c4"), QString::fromUtf8("\u65e5"), std::nullopt),
         "\u00c4-\u65e5-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.display.persistentId(), QString::fromUtf8(c.key));
    }
}

TEST(DisplayPersistentId, DashesAreNotEscapedSoDifferentNamesCanCollide) {
    // "X-Y","Z" and "X","Y-Z" both give "X-Y-Z-9"; the test pins this collision.
    EXPECT_EQ(display(1, "X-Y", "Z", "9").persistentId(), display(2, "X", "Y-Z", "9").persistentId());
}

TEST(DisplayPersistentId, SerialKeepsTheKeyAcrossIdsWhileIdenticalMonitorsDifferByIdOnly) {
    // With a serial, the id does not appear in the key. Without one, two monitors of the same
    // model differ only by id.
    EXPECT_EQ(display(1, "A", "B", "S").persistentId(), display(99, "A", "B", "S").persistentId());
    EXPECT_NE(display(1, "A", "B", std::nullopt).persistentId(),
              display(2, "A", "B", std::nullopt).persistentId());
}

// b differs from a in names, serial, customName and isBuiltIn yet compares and hashes equal, so
// the set holds one element.
TEST(DisplayIdentity, EqualityAndHashUseTheIdAlone) {
    Display a = display(5, "A", "B", "S");
    Display b = display(5, "Other", "Names", std::nullopt);
    b.customName = "Desk";
    b.isBuiltIn = true;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<Display>{}(a), std::hash<Display>{}(b));
    EXPECT_NE(a, display(6, "A", "B", "S"));
    std::unordered_set<Display> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}
