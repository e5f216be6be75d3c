add_executable(system_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/system_types_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/system_procedures_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/system_lock_wait_graph_test.cpp)
target_link_libraries(system_tests PRIVATE qsrv_system GTest::gtest_main)
quillon_discover_tests(system_tests LABEL unit)

# The sample database against the parser and the engine.
add_executable(system_sample_tests ${CMAKE_CURRENT_SOURCE_DIR}/system_sample_test.cpp)
target_link_libraries(system_sample_tests PRIVATE qsrv_engine GTest::gtest_main)
quillon_discover_tests(system_sample_tests LABEL unit)
