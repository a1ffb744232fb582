/*
 * Exercises RandrDisplayServices against one shared test X server whose single output
 * RandrServerControl changes. The tests cover the active display list and output list, built-in
 * detection from the ConnectorType property, and zeros for unknown ids. They also cover reading
 * EDID numbers from a second thread, reconfiguration callbacks delivered through the Qt event
 * loop, and create failing when no X server can be reached. TearDown restores the EDID, connector
 * type, primary output, screen size and CRTC, so every test starts from the same server state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/linux/RandrDisplayServices.h"
#include "support/EventLoop.h"
#include "support/Xvfb.h"
#include "x11/RandrServerControl.h"

using namespace dovra;

namespace {

class RandrDisplayServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.output(), XCB_NONE) << "the test server has no RandR output";
        QString error;
        services = RandrDisplayServices::create(&error, test::xvfbDisplay());
        ASSERT_TRUE(services) << error.toStdString();
    }
    // Tests share one server: put back whatever a test changed.
    void TearDown() override {
        server.deleteProperty("EDID");
        server.deleteProperty("ConnectorType");
        server.setPrimary(XCB_NONE);
        server.setScreenSize(1280, 1024);
        server.setCrtcEnabled(true);
    }

    test::RandrServerControl server;
    std::unique_ptr<RandrDisplayServices> services;
};

TEST_F(RandrDisplayServicesTest, ListsTheServersOutputAsItsOnlyDisplay) {
    // Asks for at most 16 ids; the one output fits.
    const auto list = services->activeDisplayList(16);
    ASSERT_FALSE(list.error.has_value()) << list.error->toStdString();
    ASSERT_EQ(list.ids, std::vector<DisplayId>{server.output()});

    const auto outputs = services->outputs();
    ASSERT_TRUE(outputs.has_value());
    ASSERT_EQ(outputs->size(), 1u);
    EXPECT_EQ(outputs->front().id, server.output());
    EXPECT_EQ(outputs->front().name, QStringLiteral("screen"));
    EXPECT_EQ(outputs->front().crtc, server.crtc());
    EXPECT_TRUE(outputs->front().connected);

    // The ConnectorType property was removed in TearDown, so the output does not count as built
    // in.
    EXPECT_FALSE(services->isBuiltin(server.output()));
    // With no primary set, the one active output is still reported as the main display.
    EXPECT_EQ(services->mainDisplayId(), server.output());
    // No EDID on the output: every number is unknown.
    EXPECT_EQ(services->vendorNumber(server.output()), 0u);
    EXPECT_EQ(services->modelNumber(server.output()), 0u);
    EXPECT_EQ(services->serialNumber(server.output()), 0u);

    // A limit of zero is no error, only an empty list.
    const auto none = services->activeDisplayList(0);
    EXPECT_FALSE(none.error.has_value());
    EXPECT_TRUE(none.ids.empty());
}

TEST_F(RandrDisplayServicesTest, AnOutputWithoutCrtcIsNotActive) {
    ASSERT_TRUE(server.setPrimary(server.output()));
    EXPECT_EQ(services->mainDisplayId(), server.output());

    // Turning the CRTC off leaves the output connected but no longer active.
    ASSERT_TRUE(server.setCrtcEnabled(false));
    const auto list = services->activeDisplayList(16);
    EXPECT_FALSE(list.error.has_value());
    EXPECT_TRUE(list.ids.empty());
    // Still the primary output, but not shown: there is no main display.
    EXPECT_EQ(services->mainDisplayId(), 0u);
    const auto outputs = services->outputs();
    ASSERT_TRUE(outputs.has_value());
    ASSERT_EQ(outputs->size(), 1u);
    EXPECT_TRUE(outputs->front().connected);
    EXPECT_EQ(outputs->front().crtc, XCB_NONE);

    // The same services object sees the output again, so the list is read from the server on each
    // call.
    ASSERT_TRUE(server.setCrtcEnabled(true));
    EXPECT_EQ(services->activeDisplayList(16).ids, std::vector<DisplayId>{server.output()});
}

TEST_F(RandrDisplayServicesTest, ConnectorTypePanelMakesTheOutputBuiltIn) {
    const struct {
        const char* connectorType;
        bool builtin;
    } cases[] = {{"Panel", true}, {"DisplayPort", false}, {"HDMI", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectorType);
        // Each case sets the property anew on the same output, so only the value just set decides
        // the answer.
        ASSERT_TRUE(server.setConnectorType(c.connectorType));
        EXPECT_EQ(services->isBuiltin(server.output()), c.builtin);
    }
}

TEST_F(RandrDisplayServicesTest, UnknownOutputsGiveZeros) {
    // Zero, a CRTC id (which names no output) and an id beyond any real one must all count as
    // unknown.
    for (DisplayId id : {DisplayId(0), DisplayId(server.crtc()), DisplayId(0x1fffffff)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(services->isBuiltin(id));
        EXPECT_EQ(services->vendorNumber(id), 0u);
        EXPECT_EQ(services->modelNumber(id), 0u);
        EXPECT_EQ(services->serialNumber(id), 0u);
    }
}

// The DDC worker asks for numbers while the main thread lists displays.
TEST_F(RandrDisplayServicesTest, NumbersCanBeReadFromAnotherThread) {
    // With an EDID set the numbers are nonzero, so a failed or torn read counts as wrong.
    ASSERT_TRUE(server.setEdid(test::fixtureEdid("dell-e2219hn.bin")));
    // Atomic because both threads increment it.
    std::atomic<int> wrong = 0;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            if (services->vendorNumber(server.output()) != 0x10AC ||
                services->serialNumber(server.output()) != 16843009u)
                ++wrong;
    });
    // Lists displays and reads the model number on this thread while the worker reads the other
    // numbers.
    for (int i = 0; i < 200; ++i)
        if (services->activeDisplayList(16).ids.size() != 1 || services->modelNumber(server.output()) != 8201)
            ++wrong;
    worker.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(RandrDisplayServicesTest, ReconfigurationsReachEveryCallbackThroughTheEventLoop) {
    struct Call {
        DisplayId id;
        uint32_t flags;
    };
    std::vector<Call> first, second;
    // Two callbacks, so the test can check that both receive every call in the same order.
    services->registerReconfigurationCallback([&](DisplayId id, uint32_t flags) {
        first.push_back({id, flags});
    });
    services->registerReconfigurationCallback([&](DisplayId id, uint32_t flags) {
        second.push_back({id, flags});
    });
    // Searches only the first callback's calls; the second list is compared against it at the end.
    const auto seen = [&](DisplayId id, uint32_t flag) {
        return std::any_of(first.begin(), first.end(),
                           [&](const Call& c) { return c.id == id && (c.flags & flag); });
    };

    // The output loses its CRTC: a CRTC change and a change of that output.
    ASSERT_TRUE(server.setCrtcEnabled(false));
    // Calls arrive through the event loop, so the loop runs until both are seen. The CRTC change
    // comes with id 0, the output change with the output's id.
    EXPECT_TRUE(test::runUntil([&] {
        return seen(0, RandrDisplayServices::kCrtcChangedFlag) &&
               seen(server.output(), RandrDisplayServices::kOutputChangedFlag);
    }));

    // The screen shrinks, which only an output without CRTC allows on this server.
    ASSERT_TRUE(server.setScreenSize(1024, 768));
    EXPECT_TRUE(test::runUntil([&] { return seen(0, RandrDisplayServices::kScreenChangedFlag); }));

    // A property change (the desktop's brightness keys change "Backlight" this
    // way) is no reconfiguration. The server sends events in order, so once the
    // screen change that follows has arrived, any property event would have too.
    const size_t beforeProperty = first.size();
    // Only calls recorded from here on are checked for property-change flags.
    ASSERT_TRUE(server.setEdid(test::fixtureEdid("benq-gl2580.bin")));
    ASSERT_TRUE(server.setScreenSize(1280, 1024));
    // Waits for a call that carries only the screen flag. Events arrive in order, so by then any
    // event from the EDID change has been delivered too.
    EXPECT_TRUE(test::runUntil([&] {
        return std::any_of(first.begin() + long(beforeProperty), first.end(),
                           [](const Call& c) { return c.flags == RandrDisplayServices::kScreenChangedFlag; });
    }));
    constexpr uint32_t kReconfigurations = RandrDisplayServices::kScreenChangedFlag |
                                           RandrDisplayServices::kCrtcChangedFlag |
                                           RandrDisplayServices::kOutputChangedFlag;
    // No call after the EDID change may carry a flag other than the three reconfiguration flags.
    for (size_t i = beforeProperty; i < first.size(); ++i) EXPECT_EQ(first[i].flags & ~kReconfigurations, 0u);

    // Delivers anything still queued, so both lists are complete before they are compared.
    test::drainEvents();
    // The second callback must have seen the same calls, with the same ids and flags, in the same
    // order.
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].id, first[i].id);
        EXPECT_EQ(second[i].flags, first[i].flags);
    }
}

TEST(RandrDisplayServicesCreate, FailsWithAReasonWithoutAnXServer) {
    const test::RandrServerControl server;
    QString error;
    // A display address with no server behind it gives null and a message.
    EXPECT_EQ(RandrDisplayServices::create(&error, ":4242"), nullptr);
    EXPECT_FALSE(error.isEmpty());

    const QByteArray display = qgetenv("DISPLAY");
    // Without DISPLAY, create with no display argument fails with a message naming the variable.
    qunsetenv("DISPLAY");
    error.clear();
    EXPECT_EQ(RandrDisplayServices::create(&error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("DISPLAY"))) << error.toStdString();
    // Puts the variable back, so the next call and later tests use the default display.
    qputenv("DISPLAY", display);

    // With the variable back, the default display works again.
    EXPECT_NE(RandrDisplayServices::create(&error), nullptr) << error.toStdString();
}

}  // namespace
