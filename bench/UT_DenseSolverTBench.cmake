# Peers of the dense LU benchmark: Eigen's PartialPivLU (header-only), and dgetrf/dgetrs of the
# reference LAPACK over the reference BLAS and of OpenBLAS. Both LAPACKs define the same
# symbols, so the benchmark opens each library by path at run time instead of linking them.
find_package(Eigen3 3.3 QUIET NO_MODULE)
if(Eigen3_FOUND)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_EIGEN=1)
endif()
find_file(QUILLON_REFERENCE_BLAS libblas.so.3 PATHS /usr/lib/x86_64-linux-gnu/blas NO_DEFAULT_PATH)
find_file(QUILLON_REFERENCE_LAPACK liblapack.so.3 PATHS /usr/lib/x86_64-linux-gnu/lapack NO_DEFAULT_PATH)
if(QUILLON_REFERENCE_BLAS AND QUILLON_REFERENCE_LAPACK)
    target_compile_definitions(${target} PRIVATE
        QUILLON_REFERENCE_BLAS="${QUILLON_REFERENCE_BLAS}"
        QUILLON_REFERENCE_LAPACK="${QUILLON_REFERENCE_LAPACK}")
endif()
find_library(QUILLON_OPENBLAS_LIBRARY NAMES openblas)
if(QUILLON_OPENBLAS_LIBRARY)
    get_filename_component(openblas_real ${QUILLON_OPENBLAS_LIBRARY} REALPATH)
    target_compile_definitions(${target} PRIVATE QUILLON_OPENBLAS="${openblas_real}")
endif()
target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
