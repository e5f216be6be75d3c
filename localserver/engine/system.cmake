# System objects, system procedures and the sample database: a library of their own
# (they need only the shared value types and SQLite); the engine calls the procedures
# through ProcContext (system_procedures.h), which its session implements.
set(_sys ${CMAKE_CURRENT_SOURCE_DIR}/system)
add_library(qsrv_system STATIC
    ${_sys}/datatype_info.cpp
    ${_sys}/helpsql_topics.cpp
    ${_sys}/install.cpp
    ${_sys}/lock_wait.cpp
    ${_sys}/lock_wait_graph.cpp
    ${_sys}/odbc_catalog.cpp
    ${_sys}/proc_support.cpp
    ${_sys}/procedure_registry.cpp
    ${_sys}/rule_procedures.cpp
    ${_sys}/sample_database.cpp
    ${_sys}/security_procedures.cpp
    ${_sys}/server_procedures.cpp
    ${_sys}/sp_help.cpp
    ${_sys}/sp_helpsql.cpp
    ${_sys}/sqlite_util.cpp
    ${_sys}/sysprocesses_table.cpp
    ${_sys}/system_tables.cpp
    ${_sys}/system_types.cpp
)
target_link_libraries(qsrv_system PUBLIC qsrv_common SQLite::SQLite3)
target_include_directories(qsrv_system PUBLIC ${_sys})
