# The bell runner's tests. The WAV fixtures and the script that made them lie
# in fixtures/.
set(RUNNER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
function(runner_test name)
  velmor_test(${name} ${RUNNER_TEST_DIR}/${name}.cpp ${RUNNER_TEST_DIR}/runnertest.h LIBS velmor_runner)
  target_compile_definitions(${name} PRIVATE RUNNER_FIXTURES="${RUNNER_TEST_DIR}/fixtures")
  # bench/: the WAV writer the benchmarks make their tones with.
  target_include_directories(${name} PRIVATE ${RUNNER_TEST_DIR} ${CMAKE_SOURCE_DIR}/bench)
endfunction()

runner_test(tst_wave)
runner_test(tst_ringloop)
runner_test(tst_ringfile)
runner_test(tst_sinkclock)
runner_test(tst_monitortimeline)
runner_test(tst_sondrel)
runner_test(tst_realsound)
runner_test(tst_endtoend)
add_dependencies(tst_endtoend Sondrel)
runner_test(tst_singlerunner)
add_dependencies(tst_singlerunner Sondrel)

# Preloaded into the real runner, it makes every flush of the disk slow.
enable_language(C)
add_library(slowflush MODULE ${RUNNER_TEST_DIR}/slowflush.c)
target_link_libraries(slowflush PRIVATE ${CMAKE_DL_LIBS})
runner_test(tst_slowdisk)
target_compile_definitions(tst_slowdisk PRIVATE SLOWFLUSH_SHIM="$<TARGET_FILE:slowflush>")
add_dependencies(tst_slowdisk Sondrel slowflush)
runner_test(tst_busyfile)
add_dependencies(tst_busyfile Sondrel)
# Their rings take minutes of real time. Qt 6.4's watchdog can count the
# rows of a run together when one follows the other at once, so its limit
# is raised above the whole run's.
set_property(TEST tst_slowdisk tst_busyfile APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=590000")

# They record the one test sink, or time what a sink of their own hears: run
# them one after the other.
set_tests_properties(tst_realsound tst_endtoend tst_singlerunner tst_slowdisk tst_busyfile tst_monitortimeline
                     PROPERTIES RESOURCE_LOCK velmor_test_sink)

# The real runner while its sound server's timeline moves, on servers of the
# test's own: timed, so it takes the sink's lock with the other sound tests.
runner_test(tst_servertimeline)
add_dependencies(tst_servertimeline Sondrel)
set_tests_properties(tst_servertimeline PROPERTIES RESOURCE_LOCK velmor_test_sink)
runner_test(tst_clockset)
add_dependencies(tst_clockset Sondrel)
set_tests_properties(tst_clockset PROPERTIES RESOURCE_LOCK velmor_test_sink)
