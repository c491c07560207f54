# Abseil's StrSplit as the peer of the span's splits.
find_package(absl QUIET)
if(absl_FOUND)
    target_link_libraries(${target} PRIVATE absl::strings)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_ABSL=1)
endif()
