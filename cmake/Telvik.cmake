# Helpers that keep each module's build, tests and benchmarks in its own folder.
#
# Every module is a static library `telvik_<module>` (defined in src/<module>/CMakeLists.txt).
# Its tests are an object library that feeds both the module's own runner `<module>_tests`
# (quick to build while working on one module) and the single `telvik_tests` that ctest runs.

function(telvik_module_tests MODULE)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_library(telvik_tests_${MODULE} OBJECT ${T_SOURCES})
    target_link_libraries(telvik_tests_${MODULE} PUBLIC ${T_LIBS} GTest::gtest GTest::gmock)
    target_include_directories(telvik_tests_${MODULE} PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(telvik_tests_${MODULE} PUBLIC
        TELVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TELVIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_executable(${MODULE}_tests)
    target_link_libraries(${MODULE}_tests PRIVATE telvik_tests_${MODULE} GTest::gtest_main)
    set_property(GLOBAL APPEND PROPERTY TELVIK_TEST_LIBS telvik_tests_${MODULE})
endfunction()

function(telvik_module_bench MODULE)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_library(telvik_bench_${MODULE} OBJECT ${T_SOURCES})
    target_link_libraries(telvik_bench_${MODULE} PUBLIC ${T_LIBS} benchmark::benchmark)
    add_executable(${MODULE}_bench)
    target_link_libraries(${MODULE}_bench PRIVATE telvik_bench_${MODULE} benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY TELVIK_BENCH_LIBS telvik_bench_${MODULE})
endfunction()
