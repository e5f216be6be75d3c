# End-to-end tests of the system objects, system procedures and the sample database:
# python3-tds for the catalog, DB-Library for COMPUTE rows and messages, FreeTDS's
# command-line tools for bulk copy.
add_executable(system_dblib_test ${CMAKE_CURRENT_SOURCE_DIR}/system_dblib_test.cpp)
target_link_libraries(system_dblib_test PRIVATE test_support FreeTDS::sybdb GTest::gtest_main)
quillon_discover_tests(system_dblib_test LABEL e2e TIMEOUT 120)

foreach(_test system_catalog_test system_procedures_test system_tools_test)
    add_test(NAME e2e_${_test}
        COMMAND ${SYSTEM_PYTHON} -m unittest -v ${_test}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    quillon_test_properties(e2e_${_test} LABEL e2e TIMEOUT 300
        ENVIRONMENT ${PYTHON_TEST_ENV} FREEBCP=${FREEBCP_PROGRAM} TSQL=${TSQL_PROGRAM} BSQLDB=${BSQLDB_PROGRAM})
endforeach()
