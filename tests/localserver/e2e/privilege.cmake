# What a plain login may do, with several sessions at once, in memory and with --data.
quillon_e2e_python(privilege_test 300 ${PYTHON_TEST_ENV})
