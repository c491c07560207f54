# Eigen's array expressions are the peer of the SIMD kernels (header-only).
find_package(Eigen3 3.3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
