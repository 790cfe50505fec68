/*
 * Succeeds unconditionally, so it shows only that the test program builds and runs.
 */
#include <gtest/gtest.h>

TEST(AppModule, Builds) { SUCCEED(); }
