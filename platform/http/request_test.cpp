#include "platform/http/request.h"

#include <gtest/gtest.h>

#include "platform/http/response.h"
#include "platform/http/response_testing.h"

namespace platform::http {
namespace {

TEST(NewRequest, ChecksMethodAndURL) {
  struct Case {
    std::string method;
    std::string url;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"GET", "https://127.0.0.1:6443/apis/x", ""},
      {"DELETE", "http://host//apis/a%2Fb", ""},
      {"", "https://host/", "invalid method \"\""},
      {"GE T", "https://host/", "invalid method \"GE T\""},
      {"GET\n", "https://host/", "invalid method \"GET\\n\""},
      {"GET", "::not a url", "parse \"::not a url\": "},
      {"GET", "", "parse \"\": "},
      {"GET", "ftp://host/file", "unsupported protocol scheme \"ftp\" in \"ftp://host/file\""},
      {"GET", "https://user:secret@host/x y", "parse \"https://xxxxx@host/x y\": "},
  };
  for (const Case& c : cases) {
    auto request = NewRequest(c.method, c.url, "body");
    if (c.error.empty()) {
      ASSERT_TRUE(request) << c.method << " " << c.url << ": " << request.error().text();
      EXPECT_EQ(request->body, "body");
    } else {
      ASSERT_FALSE(request) << c.method << " " << c.url;
      EXPECT_TRUE(request.error().text().starts_with(c.error)) << request.error().text();
      EXPECT_EQ(request.error().text().find("secret"), std::string::npos);
    }
  }
}

TEST(CheckRequest, RejectsHeaderInjectionWithoutShowingTheValue) {
  auto request = NewRequest("GET", "https://host/");
  ASSERT_TRUE(request);
  request->SetHeader("X-Token", "abc\r\nInjected: yes");
  auto checked = CheckRequest(*request);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), "invalid header field value for \"X-Token\"");
  request->SetHeader("x-token", "fine");
  EXPECT_TRUE(CheckRequest(*request));
  ASSERT_EQ(request->headers.size(), 1u);  // SetHeader replaced the field, whatever its case
  request->headers.push_back({"Bad Name", "v"});
  EXPECT_EQ(CheckRequest(*request).error().text(), "invalid header field name \"Bad Name\"");
}

TEST(RedactURL, HidesUserInformationOnly) {
  EXPECT_EQ(RedactURL("https://user:pw@host:1/p?q=@x"), "https://xxxxx@host:1/p?q=@x");
  EXPECT_EQ(RedactURL("https://host/p@q"), "https://host/p@q");
  EXPECT_EQ(RedactURL("not a url"), "not a url");
}

TEST(Body, ReadsFromMemoryAndBoundsReadAll) {
  Body body = MemoryBody("0123456789");
  char buffer[4];
  auto n = body.Read(buffer);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "0123");
  EXPECT_EQ(body.ReadAll(100).value(), "456789");
  EXPECT_EQ(body.Read(buffer).value(), 0u);

  Body big = MemoryBody(std::string(100, 'x'));
  EXPECT_EQ(big.ReadAll(99).error().text(), "response body is larger than 99 bytes");
  big.Close();
  big.Close();
  EXPECT_TRUE(big.closed());
  EXPECT_EQ(big.Read(buffer).value(), 0u);

  // An announced length beyond the bound fails before reading; a wrong announcement within it
  // changes nothing.
  Body announced = MemoryBody("abc");
  EXPECT_EQ(announced.ReadAll(10, 11).error().text(), "response body is larger than 10 bytes");
  EXPECT_EQ(announced.ReadAll(10, 10).value(), "abc");
  EXPECT_EQ(MemoryBody("abcdef").ReadAll(10, 2).value(), "abcdef");
}

TEST(Response, DumpNamesEveryFieldAndHidesCredentials) {
  Response response;
  response.status_code = 200;
  response.status = "200 OK";
  response.proto = "HTTP/1.1";
  response.headers = {{"Content-Type", "application/json"},
                      {"Set-Cookie", "session=abc"},
                      {"Vary", "a"},
                      {"vary", "b"}};
  response.content_length = 2;
  response.request_method = "GET";
  response.request_url = "https://host/x";
  response.body = MemoryBody("{}");
  EXPECT_EQ(response.Dump(),
            "http::Response{Status:\"200 OK\", StatusCode:200, Proto:\"HTTP/1.1\", "
            "Header:{\"Content-Type\":[\"application/json\"], \"Set-Cookie\":[\"<redacted>\"], "
            "\"Vary\":[\"a\", \"b\"]}, ContentLength:2, Body:<stream>, "
            "Request:{Method:\"GET\", URL:\"https://host/x\"}}");
}

TEST(StandardReasonPhrase, KnownAndUnknownCodes) {
  EXPECT_EQ(StandardReasonPhrase(409), "Conflict");
  EXPECT_EQ(StandardReasonPhrase(201), "Created");
  EXPECT_EQ(StandardReasonPhrase(599), "");
}

}  // namespace
}  // namespace platform::http
