/*
 * Passes whenever the test program builds and runs; checks no DSP code.
 */
#include <gtest/gtest.h>

TEST(DspModule, Builds) { SUCCEED(); }
