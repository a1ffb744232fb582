#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "e2e/AppRun.h"
#include "e2e/RampLog.h"
#include "platform/GammaRamp.h"
#include "support/EventLoop.h"
#include "support/Xvfb.h"
#include "x11/RandrServerControl.h"

// The real binary under Xvfb: shortcuts pressed through XTest, gamma judged by
// what the app sends (a preloaded recorder), preferences by the file it writes.

namespace dovra::test {
namespace {

std::vector<uint16_t> identityRamp(size_t size) {
    std::vector<uint16_t> ramp;
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < size; ++i)
            ramp.push_back(uint16_t(std::lround(double(i) * 65535.0 / double(size - 1))));
    return ramp;
}

// The original the app takes for the first ramp it sends: what it read before,
// or the identity ramp when that read was blank or garbage (as Xvfb may report).
std::vector<uint16_t> originalBefore(const std::vector<Ramp>& ramps, std::vector<Ramp>::const_iterator set) {
    const size_t size = set->values.size() / 3;
    const auto get = std::find_if(ramps.begin(), set, [](const Ramp& r) { return r.kind == "get"; });
    if (get == set || get->values.size() != set->values.size()) return identityRamp(size);
    const auto channel = [&](size_t c) {
        return std::vector<uint16_t>(get->values.begin() + long(c * size),
                                     get->values.begin() + long((c + 1) * size));
    };
    return GammaRamp::isPlausibleOriginal({channel(0), channel(1), channel(2)}) ? get->values
                                                                                : identityRamp(size);
}

std::vector<uint16_t> scaledRamp(std::vector<uint16_t> ramp, double s) {
    for (auto& v : ramp) v = uint16_t(std::lround(v * s));
    return ramp;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startXvfb()); }
    static void TearDownTestSuite() { stopXvfb(); }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(makeUserFolders(home.path()));
        RandrServerControl control;
        ASSERT_TRUE(control.setEdid(fixtureEdid("dell-e2219hn.bin")));
    }

    QProcessEnvironment environment() const {
        return appEnvironment(home.path(), xvfbDisplay(), gammaLog(), screen);
    }

    // From now on the shim stands in for the screen, which shows `ramp` (256 levels per channel).
    void showOnScreen(const std::vector<uint16_t>& ramp) {
        screen = home.filePath(QStringLiteral("screen"));
        ASSERT_TRUE(writeScreen(screen, ramp));
    }

    // The ramps recorded since `from` were recorded.
    std::vector<Ramp> rampsSince(size_t from) const { return readRampsFrom(gammaLog(), from); }

    void startApp(QProcess& app) { ASSERT_TRUE(startDovra(app, environment())); }

    void press(const char* keys) { ASSERT_TRUE(pressKeys(environment(), keys)); }

    QString gammaLog() const { return home.filePath(QStringLiteral("gamma.log")); }
    QJsonObject storedBrightness() const { return test::storedBrightness(home.path()); }

    QTemporaryDir home;
    QString screen;  // the shim's stand-in for the screen, when a test uses one
};

// A fresh home folder: the display is at what it shows, so the first step up
// leaves the picture as it is and the first step down takes it to 95 %.
TEST_F(EndToEnd, ShortcutDimsByGammaStoresTheLevelAndQuitRestoresTheOriginal) {
    QProcess app;
    startApp(app);

    press("super+alt+Up");
    ASSERT_TRUE(runUntil([&] { return countSets(readRamps(gammaLog())) >= 1; }, kPatienceMs)) << "no ramp was sent";
    std::vector<Ramp> ramps = readRamps(gammaLog());
    const auto firstSet =
        std::find_if(ramps.cbegin(), ramps.cend(), [](const Ramp& r) { return r.kind == "set"; });
    ASSERT_GT(firstSet->values.size() / 3, 1u);
    const std::vector<uint16_t> original = originalBefore(ramps, firstSet);
    EXPECT_EQ(firstSet->values, original) << "a step up from the screen as it is darkened it";

    press("super+alt+Down");
    ASSERT_TRUE(runUntil([&] { return countSets(readRamps(gammaLog())) >= 2; }, kPatienceMs)) << "no second ramp";
    ramps = readRamps(gammaLog());
    const auto secondSet = std::find_if(
        std::next(std::find_if(ramps.begin(), ramps.end(), [](const Ramp& r) { return r.kind == "set"; })),
        ramps.end(), [](const Ramp& r) { return r.kind == "set"; });
    ASSERT_NE(secondSet, ramps.end());
    for (size_t i = 0; i < original.size(); i += 17)
        EXPECT_NEAR(secondSet->values[i], original[i] * 0.95, 2.0 + original[i] * 0.01) << "entry " << i;

    ASSERT_TRUE(runUntil([&] { return !storedBrightness().isEmpty(); }, kPatienceMs)) << "the level was not stored";
    const QJsonObject stored = storedBrightness();
    ASSERT_EQ(stored.size(), 1);
    // Keyed by the monitor whose EDID the output carries (vendor, model, serial).
    const std::string key = stored.begin().key().toStdString();
    EXPECT_TRUE(key.starts_with("Dell-") && key.ends_with("-16843009")) << key;
    ASSERT_TRUE(runUntil([&] { return storedBrightness().begin().value().toInt() == 95; }, kPatienceMs))
        << storedBrightness().begin().value().toInt();

    // A second instance on the same display refuses to start.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(DOVRA_BINARY), QStringList());
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("Dovra is already running."));
    EXPECT_TRUE(app.state() == QProcess::Running);

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(kPatienceMs));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lastSet(readRamps(gammaLog())), original) << "quitting did not write the original ramp back";
}

// Quitting writes the original ramp back; the level that gamma carried must be
// on the screen again at the next start, as the popover says, without a key.
TEST_F(EndToEnd, AfterARestartTheStoredLevelIsOnTheScreenAgain) {
    {
        QProcess app;
        startApp(app);
        press("super+alt+Down");
        ASSERT_TRUE(runUntil(
            [&] {
                const QJsonObject stored = storedBrightness();
                return !stored.isEmpty() && stored.begin().value().toInt() == 95;
            },
            kPatienceMs));
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(kPatienceMs));
    }
    const size_t firstRun = readRamps(gammaLog()).size();

    QProcess app;
    startApp(app);
    ASSERT_TRUE(runUntil([&] { return countSets(rampsSince(firstRun)) >= 1; }, kPatienceMs))
        << "nothing was written";
    const std::vector<Ramp> ramps = rampsSince(firstRun);
    const auto set =
        std::find_if(ramps.cbegin(), ramps.cend(), [](const Ramp& r) { return r.kind == "set"; });
    const std::vector<uint16_t> original = originalBefore(ramps, set);
    for (size_t i = 0; i < original.size(); i += 17)
        EXPECT_NEAR(set->values[i], original[i] * 0.95, 2.0 + original[i] * 0.01) << "entry " << i;
    ASSERT_FALSE(storedBrightness().isEmpty());
    EXPECT_EQ(storedBrightness().begin().value().toInt(), 95);

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(kPatienceMs));
}

// The state folder cannot be written ("dovra" there is a file): the original is
// kept for the session all the same, so after a kill -9 the next start, with
// the folder writable again, restores the true original and not the dimmed
// ramp the screen shows.
TEST_F(EndToEnd, AKillAfterTheStateFolderCouldNotBeWrittenStillLeavesTheOriginalToTheNextStart) {
    const std::vector<uint16_t> original = calibration(0.8, 1.1, 1.4);
    showOnScreen(original);
    const QString blocker = home.filePath(QStringLiteral("state/dovra"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        QProcess app;
        startApp(app);
        press("super+alt+Down");
        ASSERT_TRUE(runUntil([&] { return countSets(readRamps(gammaLog())) >= 1; }, kPatienceMs))
            << "no ramp was sent";
        app.kill();
        ASSERT_TRUE(app.waitForFinished(kPatienceMs));
    }
    const std::vector<Ramp> firstRun = readRamps(gammaLog());
    ASSERT_NE(lastSet(firstRun), original) << "the killed run left the screen dimmed";

    ASSERT_TRUE(QFile::remove(blocker));
    QProcess app;
    startApp(app);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(kPatienceMs));
    EXPECT_EQ(lastSet(rampsSince(firstRun.size())), original);
}

// Whether the process holds back or catches SIGTERM: it has reached main.
bool takesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    const qulonglong bit = 1ull << (SIGTERM - 1);
    for (const QByteArray& line : status.readAll().split('\n'))
        if ((line.startsWith("SigBlk:") || line.startsWith("SigCgt:")) &&
            (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit))
            return true;
    return false;
}

// A run that was killed left the screen dimmed; SIGTERM at the first moment the
// next run can take it, long before its first display refresh, still writes
// the kept original back.
TEST_F(EndToEnd, SigtermRightAtStartRestoresWhatAKilledRunLeft) {
    const std::vector<uint16_t> original = calibration(0.8, 1.1, 1.4);
    showOnScreen(scaledRamp(original, 0.3));
    QByteArray kept = R"({"displays":[{"key":"Dell-E2219HN-16843009")";
    const char* const channels[] = {"red", "green", "blue"};
    for (size_t c = 0; c < 3; ++c) {
        kept += QByteArray(",\"") + channels[c] + "\":[";
        for (size_t i = 0; i < 256; ++i) kept += (i ? "," : "") + QByteArray::number(original[c * 256 + i]);
        kept += ']';
    }
    kept += "}]}";
    const QString keptFile = home.filePath(QStringLiteral("state/dovra/gamma-originals.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keptFile).path()));
    {
        QFile file(keptFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
    }

    QProcess app;
    app.setProcessEnvironment(environment());
    app.start(QStringLiteral(DOVRA_BINARY), QStringList());
    ASSERT_TRUE(app.waitForStarted(kPatienceMs));
    ASSERT_TRUE(runUntil([&] { return takesSigterm(app.processId()); }, kPatienceMs));
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(kPatienceMs));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "ended by the signal";
    EXPECT_EQ(lastSet(readRamps(gammaLog())), original);
    EXPECT_FALSE(QFile::exists(keptFile)) << "restored, so nothing is kept";
}

}  // namespace
}  // namespace dovra::test
