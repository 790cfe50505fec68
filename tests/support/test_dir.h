#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace telvik::test {

// A folder of the running test's own: ctest runs tests side by side, each in a process of its
// own, so the name carries the process and the test.
inline std::filesystem::path own_test_dir() {
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return std::filesystem::path(testing::TempDir()) /
           ("telvik_" + std::to_string(::getpid()) + "_" + name);
}

} // namespace telvik::test
