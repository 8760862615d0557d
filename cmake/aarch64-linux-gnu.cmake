# Cross-build for Linux arm64 with Debian's cross toolchain (g++-aarch64-linux-gnu and the arm64 C
# library it brings). The third-party libraries come from the prefixes in SECRET_ARM64_PREFIXES
# (scripts/linux-static.sh); the executable runs under qemu-aarch64-static in the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SECRET_CROSS aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${SECRET_CROSS}-gcc)
set(CMAKE_CXX_COMPILER ${SECRET_CROSS}-g++)
set(CMAKE_AR ${SECRET_CROSS}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SECRET_CROSS}-gcc-ranlib CACHE FILEPATH "")

include(${CMAKE_CURRENT_LIST_DIR}/cross-prefixes.cmake)
secret_cross_prefixes(/usr/${SECRET_CROSS} SECRET_ARM64_PREFIXES)
