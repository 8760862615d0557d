# Cross-build for Windows x86-64 with Debian's mingw-w64 toolchain (posix threads, for std::thread).
# The third-party libraries come from the prefixes in SECRET_WINDOWS_PREFIXES (built by
# scripts/build-windows); tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SECRET_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${SECRET_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SECRET_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SECRET_MINGW}-windres)
set(CMAKE_AR ${SECRET_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${SECRET_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

include(${CMAKE_CURRENT_LIST_DIR}/cross-prefixes.cmake)
secret_cross_prefixes(/usr/${SECRET_MINGW} SECRET_WINDOWS_PREFIXES)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SECRET_WINE)

# A self-contained console program: the C++ runtime, libgcc and winpthread linked in; no link
# time in its header, so that one commit always gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# libcurl and OpenSSL are linked statically on Windows (OpenSSL's archives then need Winsock and
# the crypto API).
set(OPENSSL_USE_STATIC_LIBS TRUE)

# CTest runs the Windows test programs through Wine (a launcher that keeps its prefix quiet).
if(SECRET_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SECRET_WINE})
endif()
