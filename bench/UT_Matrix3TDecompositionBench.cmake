# Peers of the 3x3 decomposition benchmark: Imath's Euler extraction (Imath is linked through the
# library) and Eigen's eulerAngles and HouseholderQR when Eigen is installed.
target_compile_definitions(${target} PRIVATE QUILLON_HAVE_IMATH=1)
find_package(Eigen3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
