# What the cross-build toolchain files share: the target's libraries are found in the toolchain's
# own root and the prefixes that scripts/ built for it, by CMake and pkg-config alike, never the
# machine's own.
#   secret_cross_prefixes(<toolchain root> <name of the variable that lists the prefixes>)
macro(secret_cross_prefixes root prefixes_variable)
  # Keep the list across try_compile projects, which see only the variables named here.
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${prefixes_variable})
  set(CMAKE_FIND_ROOT_PATH ${root} ${${prefixes_variable}})
  set(CMAKE_PREFIX_PATH ${${prefixes_variable}})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

  set(secret_pkg_config_libdir "")
  foreach(prefix IN LISTS ${prefixes_variable})
    list(APPEND secret_pkg_config_libdir ${prefix}/lib/pkgconfig)
  endforeach()
  string(REPLACE ";" ":" secret_pkg_config_libdir "${secret_pkg_config_libdir}")
  set(ENV{PKG_CONFIG_LIBDIR} "${secret_pkg_config_libdir}")
  set(ENV{PKG_CONFIG_PATH} "")
endmacro()
