# RE2 as a peer of the regular-expression wrapper (Debian's libre2-dev, found by pkg-config).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(RE2 QUIET IMPORTED_TARGET re2)
    if(RE2_FOUND)
        target_link_libraries(${target} PRIVATE PkgConfig::RE2)
        target_compile_definitions(${target} PRIVATE QUILLON_HAVE_RE2=1)
    endif()
endif()
