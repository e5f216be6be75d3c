# An imported library target for a header and a library found on the system; any further
# arguments are places to look for the header.
function(quillon_import_library target prefix header library)
    find_path(${prefix}_INCLUDE_DIR ${header} PATHS ${ARGN} REQUIRED)
    find_library(${prefix}_LIBRARY NAMES ${library} REQUIRED)
    add_library(${target} UNKNOWN IMPORTED)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION "${${prefix}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${${prefix}_INCLUDE_DIR}")
endfunction()

# FreeTDS DB-Library (sybdb) and QScintilla ship no CMake config files on Debian.
quillon_import_library(FreeTDS::sybdb SYBDB sybdb.h sybdb)
quillon_import_library(QScintilla::QScintilla QSCINTILLA Qsci/qsciscintilla.h qscintilla2_qt6
    /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6)

find_program(TSQL_PROGRAM tsql)
find_program(BSQLDB_PROGRAM bsqldb)
find_program(FREEBCP_PROGRAM freebcp)
set(SYSTEM_PYTHON /usr/bin/python3)

# FreeTDS CT-Library, for the server's client-compatibility tests.
quillon_import_library(FreeTDS::ct CTLIB ctpublic.h ct)
