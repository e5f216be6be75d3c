add_executable(types_tests
    ${CMAKE_CURRENT_LIST_DIR}/types_type_names_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_convert_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_result_types_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_functions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/types_collation_test.cpp)
target_link_libraries(types_tests PRIVATE qsrv_engine GTest::gtest_main)
quillon_discover_tests(types_tests LABEL unit)
