# Client compatibility: connection reset, transaction-manager requests, prepared
# statements, tempdb, text and image; through pytds and FreeTDS's DB-Library.
add_test(NAME e2e_compat_test
    COMMAND ${SYSTEM_PYTHON} -m unittest -v compat_test
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_compat_test PROPERTIES TIMEOUT 300
    ENVIRONMENT "${PYTHON_TEST_ENV}")
