# CSparse (libsuitesparse-dev) checks the row-compressed matrix when it is installed.
find_path(QUILLON_CXSPARSE_INCLUDE suitesparse/cs.h)
find_library(QUILLON_CXSPARSE_LIBRARY cxsparse)
if(QUILLON_CXSPARSE_INCLUDE AND QUILLON_CXSPARSE_LIBRARY)
    target_include_directories(${target} PRIVATE ${QUILLON_CXSPARSE_INCLUDE})
    target_link_libraries(${target} PRIVATE ${QUILLON_CXSPARSE_LIBRARY})
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_CXSPARSE=1)
endif()
