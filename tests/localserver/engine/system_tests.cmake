add_executable(system_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/system_types_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/system_procedures_test.cpp)
target_link_libraries(system_tests PRIVATE qsrv_system GTest::gtest_main)
gtest_discover_tests(system_tests DISCOVERY_TIMEOUT 30)
