/*
 * Passes once the test program has been built and can run.
 */
#include <gtest/gtest.h>

TEST(UiLogicModule, Builds) { SUCCEED(); }
