#include "platform/http/curl_api.h"

#include <string>

#ifdef SECRET_CURL_DLOPEN
#include "platform/sys/shared_library.h"
#endif

namespace platform::http::detail {
namespace {

#ifdef SECRET_CURL_DLOPEN

constexpr const char* kLibraryName = "libcurl.so.4";

// Never closed: libcurl and its TLS library register process-wide state that must outlive every
// transfer, so the library stays loaded until the process ends.
const sys::SharedLibrary* library = nullptr;

template <typename F>
Result<void> Bind(const sys::SharedLibrary& from, F& slot, const char* name) {
  auto address = from.Symbol(name);
  if (!address) return Fail(address.error());
  slot = reinterpret_cast<F>(*address);
  return {};
}

Result<CurlApi> Load() {
  auto opened = sys::SharedLibrary::Open(kLibraryName);
  if (!opened) return Fail(Error("cannot load the HTTP library (libcurl)", opened.error()));
  CurlApi api{};
  const sys::SharedLibrary& lib = *opened;
  for (auto bound : {Bind(lib, api.easy_init, "curl_easy_init"), Bind(lib, api.easy_setopt, "curl_easy_setopt"),
                     Bind(lib, api.easy_getinfo, "curl_easy_getinfo"), Bind(lib, api.easy_cleanup, "curl_easy_cleanup"),
                     Bind(lib, api.easy_strerror, "curl_easy_strerror"), Bind(lib, api.multi_init, "curl_multi_init"),
                     Bind(lib, api.multi_add_handle, "curl_multi_add_handle"),
                     Bind(lib, api.multi_remove_handle, "curl_multi_remove_handle"),
                     Bind(lib, api.multi_perform, "curl_multi_perform"),
                     Bind(lib, api.multi_info_read, "curl_multi_info_read"),
                     Bind(lib, api.multi_poll, "curl_multi_poll"), Bind(lib, api.multi_cleanup, "curl_multi_cleanup"),
                     Bind(lib, api.multi_strerror, "curl_multi_strerror"),
                     Bind(lib, api.slist_append, "curl_slist_append"),
                     Bind(lib, api.slist_free_all, "curl_slist_free_all"), Bind(lib, api.url, "curl_url"),
                     Bind(lib, api.url_cleanup, "curl_url_cleanup"), Bind(lib, api.url_set, "curl_url_set"),
                     Bind(lib, api.url_get, "curl_url_get"), Bind(lib, api.url_strerror, "curl_url_strerror"),
                     Bind(lib, api.free, "curl_free")}) {
    if (!bound) return Fail(Error("the HTTP library (libcurl) is too old", bound.error()));
  }
  decltype(&::curl_global_init) global_init = nullptr;
  if (auto bound = Bind(lib, global_init, "curl_global_init"); !bound) return Fail(bound.error());
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Fail("cannot initialise the HTTP library (libcurl)");
  library = new sys::SharedLibrary(std::move(*opened));
  return api;
}

#else

Result<CurlApi> Load() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Fail("cannot initialise the HTTP library (libcurl)");
  return CurlApi{&curl_easy_init,     &curl_easy_setopt,       &curl_easy_getinfo,   &curl_easy_cleanup,
                 &curl_easy_strerror, &curl_multi_init,        &curl_multi_add_handle,
                 &curl_multi_remove_handle, &curl_multi_perform, &curl_multi_info_read, &curl_multi_poll,
                 &curl_multi_cleanup, &curl_multi_strerror,    &curl_slist_append,   &curl_slist_free_all,
                 &curl_url,           &curl_url_cleanup,       &curl_url_set,        &curl_url_get,
                 &curl_url_strerror,  &curl_free};
}

#endif

}  // namespace

Result<const CurlApi*> Curl() {
  static const Result<CurlApi> loaded = Load();
  if (!loaded) return Fail(loaded.error());
  return &*loaded;
}

void* CurlLibrarySymbol(const char* name) {
#ifdef SECRET_CURL_DLOPEN
  if (!Curl() || library == nullptr) return nullptr;
  auto address = library->Symbol(name);
  return address ? *address : nullptr;
#else
  (void)name;
  return nullptr;
#endif
}

}  // namespace platform::http::detail
