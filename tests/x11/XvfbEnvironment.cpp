/*
 * Registers a gtest global environment that starts Xvfb before any test and stops it after all
 * tests; a failed start fails the run.
 */
#include <gtest/gtest.h>

#include "support/Xvfb.h"

namespace dovra::test {

namespace {
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(startXvfb()) << "the X11 tests need Xvfb"; }
    void TearDown() override { stopXvfb(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
}  // namespace

}  // namespace dovra::test
