#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "support/Xvfb.h"

// Checks that the shared Xvfb display name is set and that the server accepts an xcb connection.
TEST(Xvfb, TheTestServerAcceptsConnections) {
    ASSERT_FALSE(dovra::test::xvfbDisplay().isEmpty());
    int screen = 0;
    xcb_connection_t* c = xcb_connect(dovra::test::xvfbDisplay().constData(), &screen);
    EXPECT_EQ(xcb_connection_has_error(c), 0);
    xcb_disconnect(c);
}
