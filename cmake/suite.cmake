# Helpers that every program folder uses, so that a program, its tests and a benchmark
# are each a few lines.

# suite_program(NAME name SOURCES ... [LIBS ...])
# A program executable linked against the shared measurement support.
function(suite_program)
  cmake_parse_arguments(P "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${P_NAME} ${P_SOURCES})
  target_link_libraries(${P_NAME} PRIVATE suite_common ${P_LIBS})
endfunction()

# suite_test(NAME name [SERIAL] SOURCES ... [LIBS ...] [TIMEOUT seconds])
# A GoogleTest executable registered with CTest. Tests run with the offscreen platform
# and in a fresh working folder of their own, so logs they write never mix.
function(suite_test)
  cmake_parse_arguments(T "SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # SERIAL: tests that time how fast a program stops run alone, so the figure is the program's
  # and not the other tests' load.
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE suite_common ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(work ${CMAKE_BINARY_DIR}/testwork/${T_NAME})
  file(MAKE_DIRECTORY ${work})
  # Each binary's test names carry its name, so suites of the same name in two programs
  # (Driver, BatchRun) stay apart in CTest.
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    WORKING_DIRECTORY ${work}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SUITE_TEST=1" TIMEOUT ${T_TIMEOUT}
      RUN_SERIAL ${serial}
    DISCOVERY_TIMEOUT 60)
endfunction()

# suite_bench(NAME name SOURCES ... [LIBS ...])
# A benchmark executable, built into bin/ beside the programs; never run by CTest.
function(suite_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE suite_common ${B_LIBS})
endfunction()

# suite_fuzz(NAME name SOURCES ... [LIBS ...] CORPUS folder)
# A fuzz target defining LLVMFuzzerTestOneInput. With SUITE_FUZZ on a clang build it is a
# libFuzzer binary; otherwise it links the replay driver, and CTest replays the corpus (under
# the sanitizers when the suite is built with them).
option(SUITE_FUZZ "Build the fuzz targets as libFuzzer binaries (clang only)" OFF)
function(suite_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE suite_common ${F_LIBS})
  if(SUITE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME} -runs=0 ${F_CORPUS})
  else()
    target_sources(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME} ${F_CORPUS})
  endif()
  set(work ${CMAKE_BINARY_DIR}/testwork/${F_NAME})
  file(MAKE_DIRECTORY ${work})
  # The suite's one list of leaks that belong to system libraries, for a libFuzzer build too.
  set_tests_properties(${F_NAME}.corpus PROPERTIES WORKING_DIRECTORY ${work}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SUITE_TEST=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp"
    TIMEOUT 300)
endfunction()
