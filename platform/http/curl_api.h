// The libcurl functions the HTTP client uses, reached through one table.
//
// On Linux libcurl is opened on the first request rather than linked: its dependencies (TLS,
// Kerberos, LDAP, SSH, ...) take most of a process's start-up, and most commands never make a
// request. Where libcurl is linked statically (Windows), the table holds its functions directly.
#pragma once

#include <curl/curl.h>

#include "platform/errors/errors.h"

namespace platform::http::detail {

struct CurlApi {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// libcurl, loaded and globally initialised once per process; it stays loaded until the process
// ends. Fails with a clear message when the library cannot be loaded.
Result<const CurlApi*> Curl();

// An exported symbol of libcurl or of a library it depends on; null when there is none or when
// libcurl is linked statically.
void* CurlLibrarySymbol(const char* name);

}  // namespace platform::http::detail
