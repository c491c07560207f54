# Peers of the 4x4 transform benchmark: Imath's Matrix44 steps and extractSHRT (Imath is linked
# through the library) and Eigen's Transform when Eigen is installed.
target_compile_definitions(${target} PRIVATE QUILLON_HAVE_IMATH=1)
find_package(Eigen3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
