# Peers of the 3x3 eigen and singular value benchmark: Eigen's SelfAdjointEigenSolver
# (computeDirect) and JacobiSVD, when Eigen is installed.
find_package(Eigen3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
