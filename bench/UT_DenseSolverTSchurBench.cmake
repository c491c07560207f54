# The peers of the Schur, QZ and singular value benchmark are those of the LU benchmark: Eigen
# (RealSchur, RealQZ, BDCSVD) and the reference LAPACK and OpenBLAS (dhseqr, dgges, dgesvd).
include(${CMAKE_CURRENT_LIST_DIR}/UT_DenseSolverTBench.cmake)
