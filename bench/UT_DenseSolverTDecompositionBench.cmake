# The peers of the singular value and Cholesky benchmark are those of the LU benchmark: Eigen
# (JacobiSVD, BDCSVD, LLT) and the reference LAPACK and OpenBLAS (dgesvd, dpotrf).
include(${CMAKE_CURRENT_LIST_DIR}/UT_DenseSolverTBench.cmake)
