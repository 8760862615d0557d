// The few DER (ASN.1) encodings that building a PKCS #12 archive from PEM keys needs: writing
// the common types, and reading one element at a time.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace platform::http::der {

inline constexpr unsigned char kInteger = 0x02;
inline constexpr unsigned char kBitString = 0x03;
inline constexpr unsigned char kOctetString = 0x04;
inline constexpr unsigned char kNull = 0x05;
inline constexpr unsigned char kOid = 0x06;
inline constexpr unsigned char kSequence = 0x30;
inline constexpr unsigned char kSet = 0x31;
// [n] with constructed content, as EXPLICIT tags and optional fields use.
constexpr unsigned char ContextTag(unsigned n) { return static_cast<unsigned char>(0xa0 | n); }

// One element: its tag, then its length and content.
std::string Element(unsigned char tag, std::string_view content);
inline std::string Sequence(std::string_view content) { return Element(kSequence, content); }
inline std::string Set(std::string_view content) { return Element(kSet, content); }
inline std::string OctetString(std::string_view content) { return Element(kOctetString, content); }
inline std::string Null() { return Element(kNull, {}); }
inline std::string Explicit(unsigned n, std::string_view content) { return Element(ContextTag(n), content); }
std::string Integer(unsigned long value);
// An object identifier written with dots ("1.2.840.113549.1.7.1").
std::string Oid(std::string_view dotted);

struct Read {
  unsigned char tag = 0;
  std::string_view content;
};

// Reads the element at the start of `data` and moves `data` past it. Fails on a truncated or
// badly sized element (indefinite and non-minimal lengths included).
Result<Read> Next(std::string_view& data);

}  // namespace platform::http::der
