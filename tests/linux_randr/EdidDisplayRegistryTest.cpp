/*
 * Tests how EdidDisplayRegistry reads the machine model from class/dmi/id/product_name under a
 * root folder given when it is built. It also checks that a registry built with nullptr lists no
 * displays. A last table checks RandrDisplayServices::isBuiltinName on connector names.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/linux/EdidDisplayRegistry.h"
#include "platform/linux/RandrDisplayServices.h"

using namespace dovra;

namespace {

class MachineModelTest : public ::testing::Test {
protected:
    void writeProductName(const QByteArray& text) {
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("class/dmi/id")));
        QFile file(root.filePath(QStringLiteral("class/dmi/id/product_name")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir root;
    // With the temporary folder as root, the product_name lookup reads the files these tests
    // write.
    EdidDisplayRegistry registry{nullptr, root.path()};
};

TEST_F(MachineModelTest, IsTheTrimmedProductName) {
    const struct {
        QByteArray file;
        std::optional<QString> model;
    } cases[] = {
        {"ThinkPad X1 Carbon Gen 9\n", QStringLiteral("ThinkPad X1 Carbon Gen 9")},
        {"  Latitude 7420 \t\n", QStringLiteral("Latitude 7420")},
        {"\n", std::nullopt},
        {"   \n  ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Each case rewrites the same file. Leading and trailing whitespace is trimmed, and a name
        // left empty gives nullopt.
        writeProductName(c.file);
        EXPECT_EQ(registry.machineModel(), c.model);
    }
}

TEST_F(MachineModelTest, IsAbsentWhenTheFileCannotBeRead) {
    // Nothing has been written yet, so the file does not exist.
    EXPECT_EQ(registry.machineModel(), std::nullopt);
    // A directory in the file's place cannot be read either.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("class/dmi/id/product_name")));
    // A folder now stands where the file should be, and reading it must also give nullopt.
    EXPECT_EQ(registry.machineModel(), std::nullopt);
}

TEST(EdidDisplayRegistryWithoutX, ListsNoDisplays) {
    EdidDisplayRegistry registry(nullptr);
    // A registry built with nullptr must list no displays.
    EXPECT_TRUE(registry.displayConnects().empty());
}

TEST(RandrOutputName, BuiltInPanelsAreKnownByTheirConnectorName) {
    const struct {
        const char* name;
        bool builtin;
    } cases[] = {
        {"eDP-1", true}, {"eDP1", true},    {"LVDS-1", true}, {"LVDS1", true},    {"LCD", true},
        {"DSI-1", true}, {"HDMI-1", false}, {"DP-1", false},  {"DVI-I-1", false}, {"screen", false},
        {"", false},     {"edp-1", false},  {"VGA-1", false}, {"XeDP", false},
    };
    // The match is case-sensitive and tied to the start of the name: "edp-1" and "XeDP" are
    // refused, while "eDP1" and the bare "LCD" are accepted.
    for (const auto& c : cases)
        EXPECT_EQ(RandrDisplayServices::isBuiltinName(QString::fromLatin1(c.name)), c.builtin) << c.name;
}

}  // namespace
