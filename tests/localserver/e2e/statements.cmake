# End-to-end tests of the procedural statements through pytds and FreeTDS's bsqldb.
quillon_e2e_python(statements_procedural_test 300 ${PYTHON_TEST_ENV} BSQLDB=${BSQLDB_PROGRAM})
