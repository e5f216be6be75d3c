# The T-SQL executor: server, sessions, catalog, statements.
target_sources(qsrv_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/catalog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_constraints.cpp
    ${CMAKE_CURRENT_LIST_DIR}/column_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_schema.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compute.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_setup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_admin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_dbcc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_control.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_cursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_ddl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_dml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_prepared.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_proc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_select.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_table_variable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exec_try.cpp
    ${CMAKE_CURRENT_LIST_DIR}/expr_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/foreign_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bulk_load.cpp
    ${CMAKE_CURRENT_LIST_DIR}/live_variables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/object_access.cpp
    ${CMAKE_CURRENT_LIST_DIR}/password_hash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/read_uncommitted.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_impl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_impl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_impl_locks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/showplan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statistics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/storage_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/view_source.cpp
)
target_include_directories(qsrv_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
