# Client compatibility: connection reset, transaction-manager requests, prepared
# statements, tempdb, text and image; through pytds and FreeTDS's DB-Library.
quillon_e2e_python(compat_test 300 ${PYTHON_TEST_ENV})
quillon_e2e_client_test(compat_dblib_test FreeTDS::sybdb)
quillon_e2e_client_test(compat_ctlib_test FreeTDS::ct)
