// One HTTP request: method, URL, body and header fields, checked before anything is sent.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::http {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// The value of the first field with this name (compared without regard to case), or nullptr.
const std::string* FindHeader(const Headers& headers, std::string_view name);

struct Request {
  std::string method;
  std::string url;
  // Sent with its length when not empty; an empty body sends no content.
  std::string body;
  Headers headers;

  // Replaces every field of that name by one with this value.
  void SetHeader(std::string name, std::string value);
};

// Builds a request after checking the method (an HTTP token) and the URL (absolute, http or https).
Result<Request> NewRequest(std::string method, std::string url, std::string body = {});

// Checks a request as NewRequest does, and its header fields (no line breaks can slip in).
Result<void> CheckRequest(const Request& request);

// Checks header fields: names are HTTP tokens, values hold no line break or NUL.
Result<void> CheckHeaders(const Headers& headers);

// The URL with any user information ("user:password@") replaced, for error texts and logs.
std::string RedactURL(std::string_view url);

}  // namespace platform::http
