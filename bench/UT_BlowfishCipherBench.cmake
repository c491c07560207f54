# Peer of the cipher benchmark: OpenSSL's libcrypto Blowfish.
find_package(OpenSSL QUIET COMPONENTS Crypto)
if(OpenSSL_FOUND)
    target_link_libraries(${target} PRIVATE OpenSSL::Crypto)
    target_compile_definitions(${target} PRIVATE QUILLON_HAVE_OPENSSL=1)
endif()
