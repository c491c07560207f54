# libcrypto's Blowfish as a second implementation to check the cipher against, when present.
find_package(OpenSSL QUIET COMPONENTS Crypto)
if(OpenSSL_FOUND)
    target_link_libraries(${target} PRIVATE OpenSSL::Crypto)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_LIBCRYPTO=1)
endif()
