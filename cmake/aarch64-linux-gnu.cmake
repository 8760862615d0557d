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

# Keep the list across try_compile projects, which see only the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SECRET_ARM64_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${SECRET_CROSS} ${SECRET_ARM64_PREFIXES})
set(CMAKE_PREFIX_PATH ${SECRET_ARM64_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the arm64 libraries, never the host's.
set(SECRET_PKG_CONFIG_LIBDIR "")
foreach(prefix IN LISTS SECRET_ARM64_PREFIXES)
  list(APPEND SECRET_PKG_CONFIG_LIBDIR ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" SECRET_PKG_CONFIG_LIBDIR "${SECRET_PKG_CONFIG_LIBDIR}")
set(ENV{PKG_CONFIG_LIBDIR} "${SECRET_PKG_CONFIG_LIBDIR}")
set(ENV{PKG_CONFIG_PATH} "")
