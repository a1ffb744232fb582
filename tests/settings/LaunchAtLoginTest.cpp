/*
 * Tests the XDG autostart login item: how a path is quoted for a desktop entry's Exec line, and
 * how the launch-at-login switch, driven through GeneralSettingsModel with a fake platform, writes
 * and removes the autostart entry under a temporary XDG_CONFIG_HOME. A read-only autostart folder,
 * locked by makeReadOnly and unlocked in TearDown, checks that a failed write prints only one line
 * and keeps the preference.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "settings/GeneralSettingsModel.h"

using namespace dovra;
using namespace dovra::test;

// A path with a space, $, quote, backslash or backtick is wrapped in double quotes; inside them,
// $, quote and backtick get a backslash and backslashes are doubled. Every backslash is then
// doubled once more for the entry's string escaping, so $ ends as \\$. A single quote only forces
// the wrapping, and % is doubled even without quotes.
TEST(XdgAutostartLoginItem, QuotesTheExecutableAsDesktopEntriesRequire) {
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/dovra", "/usr/bin/dovra"},
        {"/opt/My Apps/dovra", R"("/opt/My Apps/dovra")"},
        {"/home/a$b/dovra", R"("/home/a\\$b/dovra")"},
        {R"(/x/"q"/dovra)", R"("/x/\\"q\\"/dovra")"},
        {R"(/x/back\slash)", R"("/x/back\\\\slash")"},
        {"/x/100%/dovra", "/x/100%%/dovra"},
        {"/x/it's", R"("/x/it's")"},
        {"/x/`cmd`", R"("/x/\\`cmd\\`")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::quoteExecArgument(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.exec))
            << c.path;
}

namespace {

// Makes a folder unwritable, also for root (immutable flag). False when this
// file system cannot do that.
bool makeReadOnly(const QString& dir) {
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // Permission bits do not stop root, so as root the immutable flag is set too. A failed ioctl
    // is left for the probe below to catch.
    if (geteuid() == 0) {
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    // Whether the folder is locked is decided by trying to write to it. A probe that does get
    // written is removed, and the caller then skips.
    QFile probe(dir + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

// The immutable flag is cleared before chmod because an immutable folder refuses permission
// changes even from root. Owner rwx lets QTemporaryDir remove the tree.
void makeWritable(const QString& dir) {
    if (geteuid() == 0) {
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            int flags = 0;
            if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        }
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A temporary XDG_CONFIG_HOME and the real autostart adapter in a fake platform.
class LaunchAtLoginTest : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME is pointed at the temporary folder before any entry path is built. The
    // adapter gets an executable path with a space, so the Exec line must be quoted.
    void SetUp() override {
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        platform.context().platform().loginItem =
            std::make_unique<XdgAutostartLoginItem>(QString(), QStringLiteral("/opt/Dovra Apps/dovra"));
    }
    void TearDown() override {
        // Runs after every test, also when the folder was never locked, so the temporary folder
        // can be deleted.
        makeWritable(autostartDir());
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    }
    QString autostartDir() const { return configHome.path() + QStringLiteral("/autostart"); }
    QString entryPath() const { return autostartDir() + QStringLiteral("/dovra.desktop"); }
    LoginItem& loginItem() { return *platform.context().platform().loginItem; }

    QTemporaryDir configHome;
    FakePlatform platform;

private:
    QByteArray m_savedConfigHome;
};

}  // namespace

TEST_F(LaunchAtLoginTest, TheSwitchWritesAndRemovesTheAutostartEntry) {
    GeneralSettingsModel model;
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(platform.preferences->boolValue(keys::launchAtLogin));
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Dovra Apps/dovra\"\n")));
    EXPECT_TRUE(loginItem().isRegistered());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(autostartDir()).entryList(QDir::Files), QStringList{QStringLiteral("dovra.desktop")});

    // Turning the switch off removes both the entry and the preference.
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_FALSE(platform.preferences->boolValue(keys::launchAtLogin));
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(loginItem().unregisterItem(), std::nullopt);
}

// With the default constructor, the entry path still follows the XDG_CONFIG_HOME set in SetUp.
TEST_F(LaunchAtLoginTest, TheDefaultExecutableIsAnAbsolutePath) {
    XdgAutostartLoginItem item;
    EXPECT_TRUE(QDir::isAbsolutePath(item.executable()));
    EXPECT_EQ(item.entryPath(), entryPath());
}

TEST_F(LaunchAtLoginTest, AReadOnlyAutostartFolderOnlyPrintsTheFailure) {
    ASSERT_TRUE(QDir().mkpath(autostartDir()));
    if (!makeReadOnly(autostartDir()))
        GTEST_SKIP() << "this file system cannot make a folder read-only for us";

    GeneralSettingsModel model;
    const QVariantMap before = platform.preferences->stored();
    testing::internal::CaptureStdout();
    model.setLaunchAtLogin(true);
    const std::string out = testing::internal::GetCapturedStdout();

    // Exactly one line, starting with the failure text, reaches stdout.
    EXPECT_EQ(out.rfind("Failed to set launch at login: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // The switch and its preference keep the new value; nothing else changes.
    EXPECT_TRUE(model.launchAtLogin());
    QVariantMap expected = before;
    expected.insert(keys::launchAtLogin, true);
    EXPECT_EQ(platform.preferences->stored(), expected);
    EXPECT_TRUE(QDir(autostartDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(loginItem().isRegistered());
}
