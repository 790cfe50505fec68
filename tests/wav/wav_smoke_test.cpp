/*
 * Passes without checking anything beyond its own compiling, linking and running.
 */
#include <gtest/gtest.h>

TEST(WavModule, Builds) { SUCCEED(); }
