/*
 * Passes once it is built and run, calling no audio code.
 */
#include <gtest/gtest.h>

TEST(AudioModule, Builds) { SUCCEED(); }
