# Peer of the configurable iterative solver benchmark: Eigen's BiCGSTAB with IncompleteLUT
# (header-only).
find_package(Eigen3 3.3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
