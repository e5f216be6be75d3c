# Client compatibility: connection reset, transaction-manager requests, prepared
# statements, tempdb, text and image; through pytds and FreeTDS's DB-Library.
add_test(NAME e2e_compat_test
    COMMAND ${SYSTEM_PYTHON} -m unittest -v compat_test
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
quillon_test_properties(e2e_compat_test LABEL e2e TIMEOUT 300 ENVIRONMENT ${PYTHON_TEST_ENV})

add_executable(compat_dblib_test ${CMAKE_CURRENT_SOURCE_DIR}/compat_dblib_test.cpp)
target_link_libraries(compat_dblib_test PRIVATE test_support FreeTDS::sybdb GTest::gtest_main)
quillon_discover_tests(compat_dblib_test LABEL e2e TIMEOUT 120)

add_executable(compat_ctlib_test ${CMAKE_CURRENT_SOURCE_DIR}/compat_ctlib_test.cpp)
target_link_libraries(compat_ctlib_test PRIVATE test_support FreeTDS::ct GTest::gtest_main)
quillon_discover_tests(compat_ctlib_test LABEL e2e TIMEOUT 120)
