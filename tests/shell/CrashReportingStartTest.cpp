/*
 * Checks when and with what options the app starts its crash reporter. A recording reporter placed
 * in the fake platform stores each start call's options, together with the shared types AppContext
 * had created by that moment. The first test uses this to require that launching creates only the
 * settings store before the reporter starts, and that the reporter starts only when the preference
 * allows it. The second test pins the fixed option values and the rule for building the release
 * name.
 */
#include <gtest/gtest.h>

#include <typeindex>

#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "shell/AppDelegate.h"
#include "shell/CrashReportingOptions.h"

using namespace dovra;
using namespace dovra::test;

namespace {

// Notes which shared instances existed when the client was started.
class StartOrderReporter final : public CrashReporter {
public:
    // The creation order is copied at the moment of the call, so instances created later never
    // appear in it.
    void start(const Options& options) override {
        started.push_back(options);
        for (const std::type_index& type : AppContext::current().creationOrder())
            existingAtStart.push_back(type);
    }
    bool hasEndpoint() const override { return true; }
    std::vector<Options> started;
    std::vector<std::type_index> existingAtStart;
};

TEST(CrashReportingStart, StartsOnceFirstThingAfterTheSettingsStoreOnlyWhenAllowed) {
    // Three cases: preference unset, set on, set off.
    for (const std::optional<bool> enabled :
         {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
        FakePlatform platform;
        auto reporter = std::make_unique<StartOrderReporter>();
        StartOrderReporter* recorded = reporter.get();
        // The raw pointer stays usable after the move because the platform keeps the reporter
        // alive for this iteration.
        platform.context().platform().crashReporter = std::move(reporter);
        if (enabled) platform.preferences->setValue(keys::sentryEnabled, *enabled);

        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();

        // Registered default: on.
        const bool expectStart = enabled.value_or(true);
        ASSERT_EQ(recorded->started.size(), expectStart ? 1u : 0u);
        if (!expectStart) continue;
        const std::vector<std::type_index> onlyTheStore = {typeid(SettingsManager)};
        EXPECT_EQ(recorded->existingAtStart, onlyTheStore);
        const CrashReporter::Options& o = recorded->started.front();
        const CrashReporter::Options expected = crashReportingOptions();
        EXPECT_EQ(o.dsn, expected.dsn);
        EXPECT_EQ(o.releaseName, expected.releaseName);
        EXPECT_EQ(o.environment, QStringLiteral("production"));
    }
}

TEST(CrashReportingOptions, FixedValuesAndAReleaseNameOnlyWithBothVersionParts) {
    struct Case {
        QString shortVersion;
        QString build;
        std::optional<QString> release;
    };
    for (const Case& c : {Case{"1.4.2", "87", QStringLiteral("dovra@1.4.2+87")},
                          Case{"1.4.2", "", std::nullopt}, Case{"", "87", std::nullopt}}) {
        const CrashReporter::Options o =
            crashReportingOptions(QStringLiteral("https://k@h/1"), c.shortVersion, c.build);
        EXPECT_EQ(o.releaseName, c.release) << c.shortVersion.toStdString() << "+" << c.build.toStdString();
        EXPECT_EQ(o.dsn, QStringLiteral("https://k@h/1"));
        EXPECT_FALSE(o.debug);
        EXPECT_DOUBLE_EQ(o.tracesSampleRate, 0.1);
        EXPECT_TRUE(o.enableAutoBreadcrumbTracking);
        EXPECT_EQ(o.environment, QStringLiteral("production"));
    }
}

}  // namespace
