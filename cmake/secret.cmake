# Shared build rules: every folder is one library with its tests beside it.

# Our code compiles without warnings in every build: a warning is an error. Third-party headers
# come through imported targets, whose include folders are system folders, so their warnings are
# theirs.
function(secret_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# No path of the checkout or the build folder reaches what is built (the release is reproducible
# wherever it is built).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

if(SECRET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# secret_library(<name> SOURCES ... [DEPS ...])
function(secret_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  secret_warnings(${name})
endfunction()

# secret_test(<name> SOURCES ... [DEPS ...]): a GoogleTest executable registered with CTest.
function(secret_test name)
  if(NOT SECRET_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  secret_warnings(${name})
  if(WIN32)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/windows/posix_compat.h)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "SECRET_SOURCE_DIR=${PROJECT_SOURCE_DIR};SECRET_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
