# End-to-end tests of values (exact numbers, Unicode, files of earlier servers) and session options through pytds
# and FreeTDS's tools.
foreach(_test values_exact_test values_unicode_test session_options_test storage_upgrade_test)
    add_test(NAME e2e_${_test}
        COMMAND ${SYSTEM_PYTHON} -m unittest -v ${_test}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    quillon_test_properties(e2e_${_test} LABEL e2e TIMEOUT 300
        ENVIRONMENT ${PYTHON_TEST_ENV} FREEBCP=${FREEBCP_PROGRAM} TSQL=${TSQL_PROGRAM} BSQLDB=${BSQLDB_PROGRAM})
endforeach()
