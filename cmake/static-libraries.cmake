# The fully static Linux build (scripts/linux-static.sh builds the libraries): libcurl and OpenSSL
# from their own prefixes, nghttp2 and c-ares as the archives named in SECRET_STATIC_LIBS. Every
# program of the build links these, so that the tests exercise the libraries the plugin carries;
# the plugin itself is linked fully static (cmd/plugin/secret).
set(SECRET_STATIC_OPENSSL "" CACHE PATH "Prefix of the static OpenSSL")
set(SECRET_STATIC_CURL "" CACHE PATH "Prefix of the static libcurl")
set(SECRET_STATIC_LIBS "" CACHE STRING "Further static archives libcurl needs")

set(OPENSSL_ROOT_DIR ${SECRET_STATIC_OPENSSL})
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL REQUIRED)
if(NOT OPENSSL_CRYPTO_LIBRARY MATCHES "^${SECRET_STATIC_OPENSSL}/")
  message(FATAL_ERROR "OpenSSL was found at ${OPENSSL_CRYPTO_LIBRARY}, not in ${SECRET_STATIC_OPENSSL}")
endif()

add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION ${SECRET_STATIC_CURL}/lib/libcurl.a
  INTERFACE_INCLUDE_DIRECTORIES ${SECRET_STATIC_CURL}/include
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "${SECRET_STATIC_LIBS};OpenSSL::SSL;OpenSSL::Crypto;Threads::Threads")
set(CURL_INCLUDE_DIRS ${SECRET_STATIC_CURL}/include)
set(CURL_FOUND TRUE)

# The library list recorded in the executable names the libcurl that is linked.
file(STRINGS ${SECRET_STATIC_CURL}/include/curl/curlver.h curl_version_line REGEX "^#define LIBCURL_VERSION \"")
string(REGEX REPLACE "^#define LIBCURL_VERSION \"([^\"]*)\".*" "\\1" CURL_VERSION_STRING "${curl_version_line}")
