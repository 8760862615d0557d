# The build stamps that `secret version` and `secret info` report, unless given on the command
# line (-DSECRET_VERSION=... -DSECRET_SHA=...): the version is the newest vX.Y.Z tag reachable from
# the checked-out commit, else v0.0.0-g<commit>; the commit is its 7-hex hash. They are read at
# every configure, and a new commit or tag configures the build again.
set(SECRET_VERSION "" CACHE STRING "Version stamped into the plugin (empty: from git)")
set(SECRET_SHA "" CACHE STRING "Commit stamped into the plugin (empty: from git)")

find_package(Git QUIET)
set(secret_git_sha "")
set(secret_git_tag "")
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE secret_git_sha OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} tag --merged HEAD --list "v*" --sort=-v:refname
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE secret_git_tags ERROR_QUIET)
  string(REPLACE "\n" ";" secret_git_tags "${secret_git_tags}")
  foreach(tag IN LISTS secret_git_tags)
    if(tag MATCHES "^v(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
      set(secret_git_tag ${tag})
      break()
    endif()
  endforeach()
  # What moves when a commit or a tag is made: the current branch, HEAD and the tags.
  execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(ref HEAD packed-refs refs/tags ${branch})
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${ref} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    if(EXISTS "${path}")
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    endif()
  endforeach()
endif()
if(NOT secret_git_sha)
  set(secret_git_sha "0000000")
endif()

if(SECRET_SHA)
  set(SECRET_BUILD_SHA ${SECRET_SHA})
else()
  set(SECRET_BUILD_SHA ${secret_git_sha})
endif()
if(SECRET_VERSION)
  set(SECRET_BUILD_VERSION ${SECRET_VERSION})
elseif(secret_git_tag)
  set(SECRET_BUILD_VERSION ${secret_git_tag})
else()
  set(SECRET_BUILD_VERSION "v0.0.0-g${secret_git_sha}")
endif()
