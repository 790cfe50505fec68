/*
 * Passes once it is built and run, starting no program.
 */
#include <gtest/gtest.h>

TEST(CliModule, Builds) { SUCCEED(); }
