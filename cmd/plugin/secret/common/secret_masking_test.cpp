/*
 * Runs the masking over pairs of small documents and checks both sides afterwards, since each side
 * is rewritten in its own way.
 */
#include "cmd/plugin/secret/common/secret_masking.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace secret {
namespace {

using JSON = nlohmann::json;

TEST(SecretMasking, KeysStayValuesGo) {
  // In the "any depth" row the live list has four items and the sent one three: 1 and null match,
  // true against false is a change, and "s" has no partner, so it gets the plain mask.
  struct Case {
    std::string name, live, sent, masked_live, masked_sent;
  } cases[] = {
      {"same and changed", R"j({"metadata":{"name":"db"},"spec":{"user":"app","password":"old"}})j",
       R"j({"metadata":{"name":"db"},"spec":{"user":"app","password":"new"}})j",
       R"j({"metadata":{"name":"db"},"spec":{"user":"***","password":"*** (before)"}})j",
       R"j({"metadata":{"name":"db"},"spec":{"user":"***","password":"*** (after)"}})j"},
      {"added and removed keys", R"j({"spec":{"gone":"x"}})j", R"j({"spec":{"new":"y"}})j",
       R"j({"spec":{"gone":"***"}})j", R"j({"spec":{"new":"***"}})j"},
      {"any depth, any scalar", R"j({"spec":{"a":{"b":[1,true,null,"s"]}}})j",
       R"j({"spec":{"a":{"b":[1,false,null]}}})j",
       R"j({"spec":{"a":{"b":["***","*** (before)","***","***"]}}})j",
       R"j({"spec":{"a":{"b":["***","*** (after)","***"]}}})j"},
      {"a number and its text differ", R"j({"spec":{"port":5432}})j",
       R"j({"spec":{"port":"5432"}})j", R"j({"spec":{"port":"*** (before)"}})j",
       R"j({"spec":{"port":"*** (after)"}})j"},
      {"shape changed", R"j({"spec":{"k":"flat"}})j", R"j({"spec":{"k":{"deep":"v"}}})j",
       R"j({"spec":{"k":"***"}})j", R"j({"spec":{"k":{"deep":"***"}}})j"},
      {"a new object", "{}", R"j({"spec":{"k":"v"}})j", "{}", R"j({"spec":{"k":"***"}})j"},
      {"a spec made null", R"j({"spec":{"k":"v"}})j", R"j({"spec":null})j",
       R"j({"spec":{"k":"***"}})j", R"j({"spec":null})j"},
  };
  for (const Case& c : cases) {
    // Parsed anew for each row, because the masking writes into its arguments.
    JSON live = JSON::parse(c.live), sent = JSON::parse(c.sent);
    MaskSecretValues(live, sent);
    // Compared as parsed JSON, so spacing and key order in the expected text do not matter; the
    // name tells which row failed.
    EXPECT_EQ(live, JSON::parse(c.masked_live)) << c.name;
    EXPECT_EQ(sent, JSON::parse(c.masked_sent)) << c.name;
  }
}

}  // namespace
}  // namespace secret
