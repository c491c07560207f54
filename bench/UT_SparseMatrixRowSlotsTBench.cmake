# Peer of the row-slot matrix benchmark: Eigen's SparseMatrix and ConjugateGradient (header-only).
find_package(Eigen3 3.3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
