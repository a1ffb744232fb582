#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "e2e/AppRun.h"
#include "e2e/RampLog.h"
#include "support/EventLoop.h"
#include "support/XvfbServer.h"

// One user with two X displays at once (a local login and a remote desktop):
// one home folder, one real binary on each of two Xvfb servers, gamma judged by
// what each sends (the preloaded recorder also stands in for each screen).

namespace dovra::test {
namespace {

// Whether `sent` is `original` scaled by `factor`, to within rounding.
bool isScaled(const std::vector<uint16_t>& sent, const std::vector<uint16_t>& original, double factor) {
    if (sent.empty() || sent.size() != original.size()) return false;
    for (size_t i = 0; i < sent.size(); ++i)
        if (std::abs(sent[i] - factor * original[i]) > 2.0 + original[i] * 0.01) return false;
    return true;
}

// Whether `sent` is `original` dimmed by some factor: made from that original and from no other.
::testing::AssertionResult dimmedFrom(const std::vector<uint16_t>& sent,
                                      const std::vector<uint16_t>& original) {
    const size_t top = size_t(std::max_element(original.begin(), original.end()) - original.begin());
    const double factor = top < sent.size() ? double(sent[top]) / original[top] : 0.0;
    if (factor <= 1.0 + 1e-3 && isScaled(sent, original, factor)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not a dimmed copy of the original (" << factor << " at the top)";
}

class TwoDisplays : public ::testing::Test {
protected:
    // An X server of its own, and a name for the recorder's files of it (the ramps sent, the screen).
    struct Display {
        const char* name;
        XvfbServer server;
    };

    static void SetUpTestSuite() {
        for (Display* display : {&first, &second}) ASSERT_TRUE(display->server.start());
    }
    static void TearDownTestSuite() {
        for (Display* display : {&first, &second}) display->server.stop();
    }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(makeUserFolders(home.path()));
    }

    // Everything but DISPLAY and the recorder's files is the same for both: one user, one home folder.
    QProcessEnvironment environment(const Display& display, const QByteArray& spelling = {}) const {
        return appEnvironment(home.path(), spelling.isEmpty() ? display.server.display() : spelling,
                              gammaLog(display), screenOf(display));
    }
    QString gammaLog(const Display& display) const {
        return home.filePath(QLatin1StringView(display.name) + QStringLiteral(".log"));
    }
    QString screenOf(const Display& display) const {
        return home.filePath(QLatin1StringView(display.name) + QStringLiteral(".screen"));
    }
    std::vector<Ramp> rampsSince(const Display& display, size_t from = 0) const {
        return readRampsFrom(gammaLog(display), from);
    }

    // Waits until the last ramp sent to `display` is `original` at `factor`.
    bool waitForLevel(const Display& display, const std::vector<uint16_t>& original, double factor) {
        return runUntil([&] { return isScaled(lastSet(rampsSince(display)), original, factor); }, kPatienceMs);
    }

    // The level kept for the one monitor model both servers show.
    int storedLevel() const {
        const QJsonObject levels = storedBrightness(home.path());
        return levels.size() == 1 ? levels.begin().value().toInt() : -1;
    }

    static inline Display first{"first", {}};
    static inline Display second{"second", {}};
    QTemporaryDir home;
};

// Both servers show one monitor model, so the originals of both are kept under
// one persistent key. The first run dims, then the second starts and dims: it
// dims its own screen's original, not the one the first kept. The first quits
// cleanly, the second is killed while dimmed; the next start on the second
// display puts back that display's own original.
TEST_F(TwoDisplays, EachDisplayGetsItsOwnOriginalBackAfterOneQuitAndOneKill) {
    const std::vector<uint16_t> firstOriginal = calibration(0.8, 1.1, 1.4);
    const std::vector<uint16_t> secondOriginal = calibration(1.4, 1.0, 0.7);
    ASSERT_TRUE(writeScreen(screenOf(first), firstOriginal));
    ASSERT_TRUE(writeScreen(screenOf(second), secondOriginal));

    QProcess firstRun;
    ASSERT_TRUE(startDovra(firstRun, environment(first)));
    ASSERT_TRUE(pressKeys(environment(first), "super+alt+Down"));
    ASSERT_TRUE(waitForLevel(first, firstOriginal, 0.95)) << "the first display was not dimmed";
    // The second run starts with this level, as every start does.
    ASSERT_TRUE(runUntil([&] { return storedLevel() == 95; }, kPatienceMs)) << storedLevel();

    QProcess secondRun;
    ASSERT_TRUE(startDovra(secondRun, environment(second)));
    ASSERT_TRUE(pressKeys(environment(second), "super+alt+Down"));
    ASSERT_TRUE(waitForLevel(second, secondOriginal, 0.90))
        << "the second display was not dimmed from its own";
    for (const Ramp& ramp : rampsSince(second))
        if (ramp.kind == "set") {
            EXPECT_TRUE(dimmedFrom(ramp.values, secondOriginal));
        }

    firstRun.terminate();
    ASSERT_TRUE(firstRun.waitForFinished(kPatienceMs));
    EXPECT_EQ(lastSet(rampsSince(first)), firstOriginal)
        << "the first display's quit restored another original";
    secondRun.kill();
    ASSERT_TRUE(secondRun.waitForFinished(kPatienceMs));
    ASSERT_NE(lastSet(rampsSince(second)), secondOriginal) << "the killed run left its screen dimmed";

    const size_t killedRun = rampsSince(second).size();
    QProcess nextRun;
    ASSERT_TRUE(startDovra(nextRun, environment(second)));
    nextRun.terminate();
    ASSERT_TRUE(nextRun.waitForFinished(kPatienceMs));
    const std::vector<Ramp> ramps = rampsSince(second, killedRun);
    for (const Ramp& ramp : ramps)
        if (ramp.kind == "set") {
            EXPECT_TRUE(dimmedFrom(ramp.values, secondOriginal));
        }
    EXPECT_EQ(lastSet(ramps), secondOriginal)
        << "the next start did not put the second display's original back";
}

// The lock belongs to the display: the same display spelled another way
// (":N.0" by a terminal, "unix:N", while autostart used ":N") starts no second run.
TEST_F(TwoDisplays, ASecondStartOnTheSameDisplaySpelledAnotherWaySaysDovraIsAlreadyRunning) {
    QProcess app;
    ASSERT_TRUE(startDovra(app, environment(first)));
    for (const QByteArray& spelling : {first.server.display() + ".0", "unix" + first.server.display()}) {
        SCOPED_TRACE(spelling.toStdString());
        QProcess again;
        again.setProcessEnvironment(environment(first, spelling));
        again.start(QStringLiteral(DOVRA_BINARY), QStringList());
        ASSERT_TRUE(again.waitForFinished(kPatienceMs));
        EXPECT_EQ(again.exitCode(), 0);
        EXPECT_TRUE(again.readAllStandardOutput().contains("Dovra is already running."));
    }
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(kPatienceMs));
}

}  // namespace
}  // namespace dovra::test
