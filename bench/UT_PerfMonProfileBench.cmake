# Peer of the profile file benchmark, when installed: RapidJSON reading the same file into a
# document and writing that document back.
find_package(RapidJSON QUIET)
if(RapidJSON_FOUND)
    target_include_directories(${target} PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_RAPIDJSON=1)
endif()
