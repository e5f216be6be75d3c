# End-to-end tests of values (exact numbers, Unicode, files of earlier servers), session options and query
# forms (WITH, OFFSET/FETCH, COLLATE) through pytds and FreeTDS's tools.
foreach(_test values_exact_test values_unicode_test values_newer_types_test
        session_options_test storage_upgrade_test query_forms_test)
    quillon_e2e_python(${_test} 300 ${PYTHON_TEST_ENV} FREEBCP=${FREEBCP_PROGRAM} TSQL=${TSQL_PROGRAM}
        BSQLDB=${BSQLDB_PROGRAM})
endforeach()
# The date and time types also go through our own quillon-cli bcp.
quillon_e2e_python(values_temporal_test 300 ${PYTHON_TEST_ENV} FREEBCP=${FREEBCP_PROGRAM}
    TSQL=${TSQL_PROGRAM} QUILLON_CLI=$<TARGET_FILE:quillon-cli>)
