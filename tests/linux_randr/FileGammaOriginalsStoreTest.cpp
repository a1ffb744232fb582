#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/GammaRamp.h"
#include "platform/linux/FileGammaOriginalsStore.h"

using namespace dovra;

namespace {

using Entry = GammaOriginalsStore::Entry;

TEST(FileGammaOriginalsStore, KeepsEntriesUntilCleared) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + QStringLiteral("/state/dovra");
    FileGammaOriginalsStore store(dir);
    EXPECT_TRUE(store.load().empty()) << "no file: nothing left over";

    RawGammaRamp odd = GammaRamp::identity(1024);
    odd.red[1] = 2808;
    odd.blue.back() = 0;
    const std::vector<Entry> entries = {
        {QStringLiteral("Dell-Dell U2720Q-12345"), odd},
        {QStringLiteral("Display-Display Display 0-77"), GammaRamp::identity(2)}};
    ASSERT_TRUE(store.save(entries));
    EXPECT_EQ(FileGammaOriginalsStore(dir).load(), entries);
    EXPECT_EQ(QFileInfo(store.filePath()).permissions() &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    store.clear();
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_TRUE(store.load().empty());
}

TEST(FileGammaOriginalsStore, UnreadableFilesAndEntriesAreLeftOut) {
    const struct {
        const char* what;
        const char* text;
        size_t entries;
    } cases[] = {
        {"not JSON", "{\"displays\": [", 0},
        {"no list", "{\"displays\": 3}", 0},
        {"channels of unequal length",
         "{\"displays\":[{\"key\":\"a\",\"red\":[0,1],\"green\":[0,1],\"blue\":[0]}]}", 0},
        {"a level above 16 bits",
         "{\"displays\":[{\"key\":\"a\",\"red\":[0,65536],\"green\":[0,1],\"blue\":[0,1]}]}", 0},
        {"negative level", "{\"displays\":[{\"key\":\"a\",\"red\":[-1,1],\"green\":[0,1],\"blue\":[0,1]}]}",
         0},
        {"one bad entry of two",
         "{\"displays\":[{\"key\":1,\"red\":[0,1],\"green\":[0,1],\"blue\":[0,1]},"
         "{\"key\":\"b\",\"red\":[0,1],\"green\":[0,2],\"blue\":[0,3],\"later\":true}]}",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        FileGammaOriginalsStore store(tmp.path());
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        EXPECT_EQ(store.load().size(), c.entries);
    }
}

TEST(FileGammaOriginalsStore, DefaultDirectoryFollowsXdgStateHome) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(FileGammaOriginalsStore::defaultDirectory(), QStringLiteral("/srv/state/dovra"));
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(FileGammaOriginalsStore::defaultDirectory(),
              QDir::homePath() + QStringLiteral("/.local/state/dovra"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(FileGammaOriginalsStore::defaultDirectory(),
              QDir::homePath() + QStringLiteral("/.local/state/dovra"));
    if (!saved.isNull()) qputenv("XDG_STATE_HOME", saved);
}

}  // namespace
