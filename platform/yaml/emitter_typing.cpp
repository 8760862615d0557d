/*
 * Tells whether text written without quotes would be taken by a YAML reader for a null, boolean,
 * number, timestamp or merge key. A fixed word list is tried first, then a filter on the first
 * character, then matchers for numbers and timestamps. The matchers share no state: small scanners
 * move an index passed by reference, and a match counts only when the whole text is used up. The
 * word check has to come first, since it also catches empty text before the first character is
 * read.
 */
#include "platform/yaml/emitter_typing.h"

#include <string>

namespace platform::yaml::internal {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsWord(std::string_view s) {
  // Null, booleans of both YAML versions, the special floats and the merge key.
  static constexpr std::string_view kWords[] = {
      "~",    "null", "Null",  "NULL",  "true",  "True",  "TRUE",  "false", "False", "FALSE",
      "y",    "Y",    "yes",   "Yes",   "YES",   "n",     "N",     "no",    "No",    "NO",
      "on",   "On",   "ON",    "off",   "Off",   "OFF",   ".nan",  ".NaN",  ".NAN",  ".inf",
      ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF", "<<"};
  // Empty plain text reads as null. PlainReadsAsOtherType also relies on this answer, because it
  // calls front() straight afterwards.
  if (s.empty()) return true;
  if (s.size() > 5) return false;  // the longest word
  // A word added to kWords needs its first character here, and the length limit above must still
  // cover it, or the loop below never sees it.
  switch (s.front()) {             // the first characters of the words
    case '~':
    case 'n':
    case 'N':
    case 't':
    case 'T':
    case 'f':
    case 'F':
    case 'y':
    case 'Y':
    case 'o':
    case 'O':
    case '.':
    case '+':
    case '-':
    case '<': break;
    default: return false;
  }
  for (std::string_view word : kWords)
    if (word == s) return true;
  return false;
}

// Consumes digits; returns how many.
std::size_t Digits(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i - start;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool IsFloat(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t whole = Digits(s, i);
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fraction = Digits(s, i);
    // A lone "." has digits on neither side and is refused, while "5." and ".5" pass.
    if (whole == 0 && fraction == 0) return false;
  } else if (whole == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (Digits(s, i) == 0) return false;
  }
  // Leftover characters mean no float: "1.2.3" stops at the second dot with i = 3 of 5.
  return i == s.size();
}

bool IsDigitOfBase(char c, int base) {
  if (base == 16) return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return c >= '0' && c < '0' + base;
}

// Signed integers in every base a reader knows: 0x/0o/0b prefixes in either case, a leading zero
// for octal, decimal otherwise. Size is no matter: a huge integer still does not read as text.
bool IsInteger(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string_view body = s.substr(i);
  if (body.empty()) return false;
  int base = 10;
  // Three characters guarantee a digit position after a prefix, so the loop below cannot pass on
  // an empty body. A bare "0x" takes the octal branch instead and fails on the x.
  if (body[0] == '0' && body.size() >= 3) {
    switch (body[1]) {
      case 'x':
      case 'X':
        base = 16;
        body.remove_prefix(2);
        break;
      case 'o':
      case 'O':
        base = 8;
        body.remove_prefix(2);
        break;
      case 'b':
      case 'B':
        base = 2;
        body.remove_prefix(2);
        break;
      // "017" is octal. "089" fails here, but IsFloat still accepts it, so it is reported all the
      // same.
      default: base = 8; break;
    }
  } else if (body[0] == '0') {
    base = 8;
  }
  for (char c : body)
    if (!IsDigitOfBase(c, base)) return false;
  return true;
}

// [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)? : YAML 1.1 base 60 numbers such as 1:20.
bool IsSexagesimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || !IsDigit(s[i])) return false;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == '_')) ++i;
  std::size_t groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    std::size_t start = i;
    std::size_t count = Digits(s, i);
    // Groups after the first run 0 to 59: "1:20" and "1:5" match, "1:60" does not.
    if (count == 0 || count > 2 || (count == 2 && s[start] > '5')) return false;
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (IsDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

// 1 or 2 digits, greedy.
bool Number(std::string_view s, std::size_t& i, int& value) {
  if (i >= s.size() || !IsDigit(s[i])) return false;
  value = s[i++] - '0';
  // A third digit is left for the caller to trip over: in "2024-123-1" the month becomes 12 and
  // Expect then finds 3 instead of a dash.
  if (i < s.size() && IsDigit(s[i])) value = value * 10 + (s[i++] - '0');
  return true;
}

bool Expect(std::string_view s, std::size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 and 2024 are leap years, 1900 is not.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// The timestamp forms readers accept: 2006-1-2, 2006-1-2 15:4:5[.frac] and
// 2006-1-2T15:4:5[.frac](Z|±hh:mm), also with a lower-case t.
bool IsTimestamp(std::string_view s) {
  std::size_t i = 0;
  // Digits takes the whole run, so a five-digit year fails. Past this line s[0] to s[3] are known
  // to be digits.
  if (Digits(s, i) != 4 || i >= s.size() || s[i] != '-') return false;
  const int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  ++i;
  int month = 0, day = 0;
  if (!Number(s, i, month) || !Expect(s, i, '-') || !Number(s, i, day)) return false;
  // The month range is tested before DaysIn runs, which would otherwise index outside its table.
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(month, year)) return false;
  if (i == s.size()) return true;
  const char separator = s[i++];
  if (separator != 'T' && separator != 't' && separator != ' ') return false;
  int hour = 0, minute = 0, second = 0;
  if (!Number(s, i, hour) || !Expect(s, i, ':') || !Number(s, i, minute) || !Expect(s, i, ':') ||
      !Number(s, i, second)) {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  // A dot without a digit after it is not consumed, so the checks below refuse it.
  if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && IsDigit(s[i + 1])) {
    ++i;
    Digits(s, i);
  }
  if (separator == ' ') return i == s.size();
  if (i < s.size() && s[i] == 'Z') return i + 1 == s.size();
  // ±hh:mm
  if (s.size() - i != 6 || (s[i] != '+' && s[i] != '-') || s[i + 3] != ':') return false;
  // The length check above puts s[i + 5] inside the text.
  for (std::size_t k : {i + 1, i + 2, i + 4, i + 5})
    if (!IsDigit(s[k])) return false;
  const int zone_hour = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
  const int zone_minute = (s[i + 4] - '0') * 10 + (s[i + 5] - '0');
  return zone_hour <= 24 && zone_minute <= 60;
}

}  // namespace

bool PlainReadsAsOtherType(std::string_view text) {
  if (IsWord(text)) return true;
  const char first = text.front();
  // The remaining forms all start with a digit, a sign or a dot, so ordinary words leave here
  // cheaply.
  if (!IsDigit(first) && first != '+' && first != '-' && first != '.') return false;
  if (IsSexagesimal(text) || IsTimestamp(text)) return true;
  if (text.find('_') == std::string_view::npos) return IsInteger(text) || IsFloat(text);
  // Underscores between digits are ignored by readers of numbers.
  std::string plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != '_') plain += c;
  // "1_000" is tested as "1000" and counts as an integer.
  return IsInteger(plain) || IsFloat(plain);
}

}  // namespace platform::yaml::internal
