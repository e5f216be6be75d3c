# Constraints, triggers and the transactions around them, through pytds.
quillon_e2e_python(integrity_test 300 ${PYTHON_TEST_ENV})
