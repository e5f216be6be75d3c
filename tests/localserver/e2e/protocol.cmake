# End-to-end tests of the protocol side: real clients (tsql, bsqldb, pytds, DB-Library)
# against a quillon-server of their own.
quillon_e2e_python(protocol_test 300 ${PYTHON_TEST_ENV} TSQL=${TSQL_PROGRAM} BSQLDB=${BSQLDB_PROGRAM})
quillon_e2e_client_test(protocol_dblib_test FreeTDS::sybdb)

# The TDS layer in front of a fake engine: client interoperability on its own.
quillon_e2e_python(protocol_fake_engine_test 120 FAKE_TDS_SERVER=$<TARGET_FILE:fake_tds_server>
    TSQL=${TSQL_PROGRAM} FREEBCP=${FREEBCP_PROGRAM})
