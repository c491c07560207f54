# Peers of the open-addressing string map: Abseil's flat_hash_map and tsl::robin_map, when
# installed (std::unordered_map is always there).
find_package(absl QUIET)
if(absl_FOUND)
    target_link_libraries(${target} PRIVATE absl::flat_hash_map absl::hash)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_ABSL=1)
endif()
find_package(tsl-robin-map QUIET)
if(tsl-robin-map_FOUND)
    target_link_libraries(${target} PRIVATE tsl::robin_map)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_ROBIN_MAP=1)
endif()
