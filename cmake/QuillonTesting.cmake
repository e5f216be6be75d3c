# Every test gets a label and runs offscreen, from CMake, so that plain ctest (and
# `ctest -L unit`) works without scripts/test.sh.
#   unit: no server, no other process;
#   e2e:  against a quillon-server of its own (or real clients of one);
#   slow: e2e tests that take seconds (timing-driven stops, whole client suites).
set(QUILLON_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# quillon_discover_tests(target LABEL unit|e2e|slow [TIMEOUT seconds])
function(quillon_discover_tests target)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "" ${ARGN})
    if(NOT ARG_LABEL MATCHES "^(unit|e2e|slow)$")
        message(FATAL_ERROR "quillon_discover_tests(${target}): LABEL must be unit, e2e or slow")
    endif()
    set(properties LABELS ${ARG_LABEL} ENVIRONMENT "${QUILLON_TEST_ENVIRONMENT}")
    if(ARG_TIMEOUT)
        list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 PROPERTIES ${properties})
endfunction()

# quillon_test_properties(test LABEL unit|e2e|slow [TIMEOUT seconds] [ENVIRONMENT A=1 B=2 ...])
# for tests made with add_test.
function(quillon_test_properties test)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "ENVIRONMENT" ${ARGN})
    if(NOT ARG_LABEL MATCHES "^(unit|e2e|slow)$")
        message(FATAL_ERROR "quillon_test_properties(${test}): LABEL must be unit, e2e or slow")
    endif()
    set_tests_properties(${test} PROPERTIES LABELS ${ARG_LABEL}
        ENVIRONMENT "${QUILLON_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}")
    if(ARG_TIMEOUT)
        set_tests_properties(${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()
