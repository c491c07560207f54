# The suite again with the SSE kernels switched off through the processor switch: the flag then
# stays 0 and every check runs the serial forms that callers fall back to.
add_test(NAME test_simd_serial COMMAND ${target})
set_tests_properties(test_simd_serial PROPERTIES ENVIRONMENT "QUILLON_DISABLE_SSE=1" TIMEOUT 300)
