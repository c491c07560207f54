# A stand-in companion library "libTBBPROXY.so" for the task-scheduler binding's tests, in a
# folder of its own that only the tests put on the library path.
add_library(test_tbbproxy_companion SHARED ${CMAKE_CURRENT_LIST_DIR}/companion/tbbproxy_companion.cpp)
set_target_properties(test_tbbproxy_companion PROPERTIES
    OUTPUT_NAME TBBPROXY
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/companion)
add_dependencies(${target} test_tbbproxy_companion)
target_compile_definitions(${target} PRIVATE
    QUILLON_TBBPROXY_DIR="$<TARGET_FILE_DIR:test_tbbproxy_companion>")
