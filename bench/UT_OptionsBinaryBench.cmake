# Peer of the dictionary JSON figures, when installed: nlohmann's dump and parse.
find_package(nlohmann_json QUIET)
if(nlohmann_json_FOUND)
    target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_NLOHMANN=1)
endif()
