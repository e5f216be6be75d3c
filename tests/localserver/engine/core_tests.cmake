add_executable(core_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/core_select_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_cursor_fetch_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_server_cursor_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_tempdb_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_batch_cases_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_query_forms_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_procedural_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_session_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_limits_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_nesting_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_value_rules_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_temporal_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_newer_types_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_constraints_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_foreign_keys_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_rules_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_read_uncommitted_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_data_dir_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_locking_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_permissions_test.cpp)
target_link_libraries(core_tests PRIVATE qsrv_engine GTest::gtest_main)
target_include_directories(core_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
quillon_discover_tests(core_tests LABEL unit)
