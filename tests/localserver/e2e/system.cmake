# End-to-end tests of the system objects, system procedures and the sample database:
# python3-tds for the catalog, DB-Library for COMPUTE rows and messages, FreeTDS's
# command-line tools for bulk copy.
quillon_e2e_client_test(system_dblib_test FreeTDS::sybdb)

foreach(_test system_catalog_test system_procedures_test system_tools_test)
    quillon_e2e_python(${_test} 300 ${PYTHON_TEST_ENV} FREEBCP=${FREEBCP_PROGRAM} TSQL=${TSQL_PROGRAM}
        BSQLDB=${BSQLDB_PROGRAM})
endforeach()
