/*
 * Checks the hash, HMAC and cipher functions against fixed expected bytes, and the random
 * generator for length and variation.
 */
#include "platform/sys/crypto.h"

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace platform::sys {
namespace {

std::string Bytes(std::string_view hex) {
  std::string out;
  // Takes two hex digits per byte; the bound drops an odd last digit and, written as an addition,
  // doesn't wrap for empty input.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

TEST(Crypto, MatchesKnownAnswers) {
  EXPECT_EQ(text::HexBytes(Sha1("abc", 1).value()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The second round hashes the 20 raw bytes of the first digest, not its hex text.
  EXPECT_EQ(text::HexBytes(Sha1("abc", 2).value()), "0d3ced9bec10a777aec23ccc353a8c08a633045e");
  EXPECT_EQ(text::HexBytes(HmacSha1("Jefe", "what do ya want for nothing?").value()),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // Three blocks and a padded tail.
  EXPECT_EQ(text::HexBytes(TripleDesCbcEncrypt(Bytes("0123456789abcdeffedcba987654321089abcdef01234567"),
                                               Bytes("1122334455667788"), "sixteen byte msg plus tail")
                               .value()),
            "556267373800ff5eb98bbee6b9fbf69bd39a262a328592e85bdb2ef87463bff7");
  // A whole number of blocks still gets a block of padding.
  EXPECT_EQ(TripleDesCbcEncrypt(std::string(24, 'k'), std::string(8, 'i'), std::string(16, 'd')).value().size(), 24u);
}

TEST(Crypto, RandomBytesDiffer) {
  std::string a = RandomBytes(16).value();
  std::string b = RandomBytes(16).value();
  EXPECT_EQ(a.size(), 16u);
  // Two 16-byte draws match by chance once in 2^128, so equality means the generator repeats
  // itself.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace platform::sys
