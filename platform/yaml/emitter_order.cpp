#include "platform/yaml/emitter_order.h"

#include <algorithm>

#include "platform/text/text.h"

namespace platform::yaml::internal {
namespace {

using text::IsDigit;
using text::IsLetter;

// Decimal digits come in blocks of ten consecutive code points, zero first.
int DigitValue(char32_t c) {
  if (c < 0x80) return static_cast<int>(c - '0');
  char32_t zero = c;
  while (zero > 0 && IsDigit(zero - 1)) --zero;
  return static_cast<int>((c - zero) % 10);
}

// Compares the numbers written by the digit runs a[from, a_end) and b[from, b_end), each read
// with an extra leading 1 when `lead` is set. Returns <0, 0 or >0.
int CompareRuns(const Key& a, std::size_t a_end, const Key& b, std::size_t b_end, std::size_t from,
                bool lead) {
  auto significant = [&](const Key& k, std::size_t end) {
    std::size_t first = from;
    if (!lead)
      while (first < end && DigitValue(k[first]) == 0) ++first;
    return first;
  };
  const std::size_t a_first = significant(a, a_end);
  const std::size_t b_first = significant(b, b_end);
  const std::size_t a_length = a_end - a_first;
  const std::size_t b_length = b_end - b_first;
  if (a_length != b_length) return a_length < b_length ? -1 : 1;
  for (std::size_t k = 0; k < a_length; ++k) {
    const int x = DigitValue(a[a_first + k]);
    const int y = DigitValue(b[b_first + k]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool NaturalLess(const Key& a, const Key& b) {
  bool after_digits = false;
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) {
      after_digits = IsDigit(a[i]);
      continue;
    }
    const bool a_letter = IsLetter(a[i]);
    const bool b_letter = IsLetter(b[i]);
    if (a_letter && b_letter) return a[i] < b[i];
    if (a_letter || b_letter) return after_digits ? a_letter : b_letter;
    // Inside a number that began earlier with a non-zero digit, a zero is significant: "x100"
    // against "x12" must compare 100 with 12, not 00 with 2. Reading both tails behind a leading
    // 1 keeps that.
    bool lead = false;
    if (a[i] == '0' || b[i] == '0') {
      for (std::size_t j = i; j-- > 0 && IsDigit(a[j]);) {
        if (a[j] != '0') {
          lead = true;
          break;
        }
      }
    }
    std::size_t a_end = i;
    while (a_end < a.size() && IsDigit(a[a_end])) ++a_end;
    std::size_t b_end = i;
    while (b_end < b.size() && IsDigit(b[b_end])) ++b_end;
    if (int order = CompareRuns(a, a_end, b, b_end, i, lead); order != 0) return order < 0;
    if (a_end != b_end) return a_end < b_end;
    return a[i] < b[i];
  }
  return a.size() < b.size();
}

std::vector<std::size_t> NaturalOrder(const std::vector<Key>& keys) {
  const std::size_t n = keys.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // Bottom-up merge sort: every index is read within bounds whatever the comparison answers.
  std::vector<std::size_t> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t left = 0; left < n; left += 2 * width) {
      const std::size_t middle = std::min(left + width, n);
      const std::size_t right = std::min(left + 2 * width, n);
      std::size_t i = left, j = middle, k = left;
      while (i < middle && j < right)
        buffer[k++] = NaturalLess(keys[order[j]], keys[order[i]]) ? order[j++] : order[i++];
      while (i < middle) buffer[k++] = order[i++];
      while (j < right) buffer[k++] = order[j++];
    }
    order.swap(buffer);
  }
  return order;
}

}  // namespace platform::yaml::internal
