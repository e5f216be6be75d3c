# T-SQL types, conversions and built-in functions.
target_sources(qsrv_types PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/aggregates.cpp
    ${CMAKE_CURRENT_LIST_DIR}/arithmetic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collation_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convert_newer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/date_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/datetime_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decimal_math.cpp
    ${CMAKE_CURRENT_LIST_DIR}/function_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/function_types.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guid_value.cpp
    ${CMAKE_CURRENT_LIST_DIR}/math_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/result_types.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/string_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utf8_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/value_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/variant_compare.cpp
    ${CMAKE_CURRENT_LIST_DIR}/variant_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/variant_storage.cpp
)
