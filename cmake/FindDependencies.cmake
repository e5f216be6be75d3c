# FreeTDS DB-Library (sybdb) and QScintilla ship no CMake config files on Debian.
find_path(SYBDB_INCLUDE_DIR sybdb.h REQUIRED)
find_library(SYBDB_LIBRARY sybdb REQUIRED)
add_library(FreeTDS::sybdb UNKNOWN IMPORTED)
set_target_properties(FreeTDS::sybdb PROPERTIES
    IMPORTED_LOCATION "${SYBDB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SYBDB_INCLUDE_DIR}")

find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h
    PATHS /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6 REQUIRED)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
set_target_properties(QScintilla::QScintilla PROPERTIES
    IMPORTED_LOCATION "${QSCINTILLA_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${QSCINTILLA_INCLUDE_DIR}")

find_program(TSQL_PROGRAM tsql)
find_program(BSQLDB_PROGRAM bsqldb)
find_program(FREEBCP_PROGRAM freebcp)
set(SYSTEM_PYTHON /usr/bin/python3)

# FreeTDS CT-Library, for the server's client-compatibility tests.
find_path(CTLIB_INCLUDE_DIR ctpublic.h REQUIRED)
find_library(CTLIB_LIBRARY ct REQUIRED)
add_library(FreeTDS::ct UNKNOWN IMPORTED)
set_target_properties(FreeTDS::ct PROPERTIES
    IMPORTED_LOCATION "${CTLIB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CTLIB_INCLUDE_DIR}")
