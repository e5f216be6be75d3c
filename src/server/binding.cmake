# DB-Library binding, connections and login, server messages and errors.
target_sources(quillon_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/dblib.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_width.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_enum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stop_signal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_messages.cpp)
