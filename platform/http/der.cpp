#include "platform/http/der.h"

#include <charconv>
#include <vector>

namespace platform::http::der {

std::string Element(unsigned char tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  std::size_t size = content.size();
  if (size < 0x80) {
    out += static_cast<char>(size);
  } else {
    std::string length;
    for (; size > 0; size >>= 8) length.insert(length.begin(), static_cast<char>(size & 0xff));
    out += static_cast<char>(0x80 | length.size());
    out += length;
  }
  out += content;
  return out;
}

std::string Integer(unsigned long value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
    value >>= 8;
  } while (value > 0);
  if (static_cast<unsigned char>(bytes.front()) & 0x80) bytes.insert(bytes.begin(), '\0');  // stays positive
  return Element(kInteger, bytes);
}

std::string Oid(std::string_view dotted) {
  std::vector<unsigned long> arcs;
  for (std::size_t start = 0; start <= dotted.size();) {
    std::size_t end = dotted.find('.', start);
    if (end == std::string_view::npos) end = dotted.size();
    unsigned long arc = 0;
    std::from_chars(dotted.data() + start, dotted.data() + end, arc);
    arcs.push_back(arc);
    start = end + 1;
  }
  std::string content;
  for (std::size_t i = 1; i < arcs.size(); ++i) {
    unsigned long arc = i == 1 ? arcs[0] * 40 + arcs[1] : arcs[i];
    std::string base128(1, static_cast<char>(arc & 0x7f));
    for (arc >>= 7; arc > 0; arc >>= 7) base128.insert(base128.begin(), static_cast<char>(0x80 | (arc & 0x7f)));
    content += base128;
  }
  return Element(kOid, content);
}

Result<Read> Next(std::string_view& data) {
  if (data.size() < 2) return Fail("truncated DER element");
  Read read{static_cast<unsigned char>(data[0]), {}};
  std::size_t size = static_cast<unsigned char>(data[1]);
  std::size_t offset = 2;
  if (size & 0x80) {
    std::size_t count = size & 0x7f;
    if (count == 0 || count > sizeof(std::size_t) || data.size() < offset + count) {
      return Fail("bad DER length");
    }
    size = 0;
    for (std::size_t i = 0; i < count; ++i) size = size << 8 | static_cast<unsigned char>(data[offset + i]);
    offset += count;
    if (size < 0x80 || static_cast<unsigned char>(data[2]) == 0) return Fail("bad DER length");
  }
  if (data.size() - offset < size) return Fail("truncated DER element");
  read.content = data.substr(offset, size);
  data.remove_prefix(offset + size);
  return read;
}

}  // namespace platform::http::der
