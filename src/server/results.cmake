# Batches, result formatting, query options and metadata queries.
target_sources(quillon_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/batch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_result_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/metadata.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/query_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/result_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/result_grid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/result_rows.cpp)
