# The bell runner's tests. The WAV fixtures and the script that made them lie
# in fixtures/.
set(RUNNER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
function(runner_test name)
  velmor_test(${name} ${RUNNER_TEST_DIR}/${name}.cpp ${RUNNER_TEST_DIR}/runnertest.h LIBS velmor_runner)
  target_compile_definitions(${name} PRIVATE RUNNER_FIXTURES="${RUNNER_TEST_DIR}/fixtures")
  target_include_directories(${name} PRIVATE ${RUNNER_TEST_DIR})
endfunction()

runner_test(tst_wave)
runner_test(tst_ringloop)
runner_test(tst_ringfile)
runner_test(tst_sinkclock)
runner_test(tst_sondrel)
runner_test(tst_realsound)
runner_test(tst_endtoend)
add_dependencies(tst_endtoend Sondrel)
runner_test(tst_singlerunner)
add_dependencies(tst_singlerunner Sondrel)
# They record the one test sink: run them one after the other.
set_tests_properties(tst_realsound tst_endtoend tst_singlerunner PROPERTIES RESOURCE_LOCK velmor_test_sink)
