# Peers of the root finder benchmark: GSL's Brent solver and complex polynomial roots, and
# Boost.Math's TOMS 748 bracketing solver (header-only), each when installed.
find_package(GSL QUIET)
if(GSL_FOUND)
    target_link_libraries(${target} PRIVATE GSL::gsl)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_GSL=1)
endif()
find_package(Boost QUIET)
if(Boost_FOUND AND EXISTS "${Boost_INCLUDE_DIRS}/boost/math/tools/toms748_solve.hpp")
    target_include_directories(${target} PRIVATE ${Boost_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_BOOST_MATH=1)
endif()
