# Peer of the geometry benchmark: Imath's line algorithms (Imath is linked through the library).
target_compile_definitions(${target} PRIVATE QUILLON_HAVE_IMATH=1)
