# Peers of the quaternion benchmark: Imath's Quatf (Imath is linked through the library) and
# Eigen's Quaternionf when Eigen is installed.
target_compile_definitions(${target} PRIVATE QUILLON_HAVE_IMATH=1)
find_package(Eigen3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
