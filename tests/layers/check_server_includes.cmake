# Fails when a server source names a header by a path ("../engine/x.h", "system/x.h"): the
# server's headers are included by bare name, so each folder sees only the include roots of
# the layers it links, and a path would reach around them.
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(offenders)
foreach(source IN LISTS sources)
    file(RELATIVE_PATH path ${SOURCE_DIR} ${source})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*[/\\\\][^\"]*\"")
    if(lines)
        list(APPEND offenders "localserver/${path}: ${lines}")
    endif()
endforeach()
if(offenders)
    list(JOIN offenders "\n  " text)
    message(FATAL_ERROR "Server headers included by a path:\n  ${text}")
endif()
