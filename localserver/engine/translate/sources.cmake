# Expression and query translation to SQLite SQL: a short dispatch, one file per kind.
target_sources(qsrv_translate PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/bind_aggregate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_case.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_cast.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_collate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_column.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_comparison.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_function.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_in.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_like.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_literal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_operator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_subquery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_text_pointer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_unary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bind_variable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/query.cpp
    ${CMAKE_CURRENT_LIST_DIR}/select_block.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/translator.cpp
)
