# One-way layers. Every library under src/ sees only its own folder and the folders of the
# libraries it links: the folder is exposed through an include root of its own in the build
# tree, so including a header of a layer above fails to compile instead of quietly closing a
# cycle. Includes keep their full path below src/ ("dblib/connection.h").
function(quillon_expose_folder target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# Compiles each listed header of the current folder on its own (it must be self-contained)
# and fails when it brings in a header it must keep to itself:
#   quillon_check_headers(target HEADERS a.h b.h FORBID _sybdb_h_ _sybfront_h_)
# FORBID names include guards that must not be defined after the header. BARE: the headers
# are included by their bare names (the server's way) rather than by their path below src/.
function(quillon_check_headers target)
    cmake_parse_arguments(ARG "BARE" "" "HEADERS;FORBID" ${ARGN})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(sources)
    foreach(header IN LISTS ARG_HEADERS)
        string(MAKE_C_IDENTIFIER ${header} name)
        set(source ${CMAKE_CURRENT_BINARY_DIR}/header_check/${name}.cpp)
        set(path ${folder}/${header})
        if(ARG_BARE)
            set(path ${header})
        endif()
        set(text "#include \"${path}\"\n")
        foreach(guard IN LISTS ARG_FORBID)
            string(APPEND text "#ifdef ${guard}\n#error \"${path} must not include the header guarded by ${guard}\"\n#endif\n")
        endforeach()
        file(CONFIGURE OUTPUT ${source} CONTENT "${text}")
        list(APPEND sources ${source})
    endforeach()
    add_library(${target}_header_check OBJECT ${sources})
    target_link_libraries(${target}_header_check PRIVATE ${target})
endfunction()

# An INTERFACE library whose include root holds only the listed headers of the current
# folder, for a layer that may see another's public header but nothing else of it:
#   quillon_header_library(qsrv_engine_api engine.h)
function(quillon_header_library target)
    set(root ${CMAKE_CURRENT_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${root})
    foreach(header IN LISTS ARGN)
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
    endforeach()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
endfunction()
