# Peers of the JSON writer benchmark, when installed: RapidJSON's Writer and PrettyWriter and
# nlohmann's dump.
find_package(RapidJSON QUIET)
if(RapidJSON_FOUND)
    target_include_directories(${target} PRIVATE ${RAPIDJSON_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_RAPIDJSON=1)
endif()
find_package(nlohmann_json QUIET)
if(nlohmann_json_FOUND)
    target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_NLOHMANN=1)
endif()
