# End-to-end tests of the protocol side: real clients (tsql, bsqldb, pytds, DB-Library)
# against a quillon-server of their own.
add_test(NAME e2e_protocol_test
    COMMAND ${SYSTEM_PYTHON} -m unittest -v protocol_test
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
quillon_test_properties(e2e_protocol_test LABEL e2e TIMEOUT 300
    ENVIRONMENT ${PYTHON_TEST_ENV} TSQL=${TSQL_PROGRAM} BSQLDB=${BSQLDB_PROGRAM})

add_executable(protocol_dblib_test ${CMAKE_CURRENT_SOURCE_DIR}/protocol_dblib_test.cpp)
target_link_libraries(protocol_dblib_test PRIVATE test_support FreeTDS::sybdb GTest::gtest_main)
quillon_discover_tests(protocol_dblib_test LABEL e2e TIMEOUT 120)

# The TDS layer in front of a fake engine: client interoperability on its own.
add_test(NAME e2e_protocol_fake_engine_test
    COMMAND ${SYSTEM_PYTHON} -m unittest -v protocol_fake_engine_test
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
quillon_test_properties(e2e_protocol_fake_engine_test LABEL e2e TIMEOUT 120
    ENVIRONMENT FAKE_TDS_SERVER=$<TARGET_FILE:fake_tds_server> TSQL=${TSQL_PROGRAM} FREEBCP=${FREEBCP_PROGRAM})
