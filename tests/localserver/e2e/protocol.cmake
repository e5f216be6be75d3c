# End-to-end tests of the protocol side: real clients (tsql, bsqldb, pytds, DB-Library)
# against a quillon-server of their own.
add_test(NAME e2e_protocol_test
    COMMAND ${SYSTEM_PYTHON} -m unittest -v protocol_test
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(e2e_protocol_test PROPERTIES TIMEOUT 300
    ENVIRONMENT "${PYTHON_TEST_ENV};TSQL=${TSQL_PROGRAM};BSQLDB=${BSQLDB_PROGRAM}")
