# Peer of the identifier benchmark: libuuid (uuid-dev), found through pkg-config.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(UUID QUIET IMPORTED_TARGET uuid)
endif()
if(UUID_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::UUID)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_LIBUUID=1)
endif()
