/*
 * Ties named flags to variables of the caller, fills them from command-line words and prints the
 * usage listing. A typed definition is checked first, then builds a value object that writes the
 * default into the variable, and AddFlag files the flag by name and by shorthand. Parse finds the
 * flag for each word and hands the text to SetValue, as Set does, where the value object converts
 * it and the flag is marked changed. Refused definitions do not stop the caller; their reasons
 * gather in definition_errors_. Flags are held by shared pointers, so a change made through one
 * set shows in every set holding the same flag.
 */
#include "platform/cli/flags.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/cli/csv_record.h"
#include "platform/text/text.h"

namespace platform::cli {
namespace {

using text::Quote;

// A value either bound to the caller's variable or, without one, kept in its own storage.
template <class T>
class BoundValue : public FlagValue {
 public:
  // With no variable given, target_ points at own_, so the derived kinds write through it without
  // a null check. They store the default in their constructor bodies, when own_ is already
  // initialised.
  explicit BoundValue(T* target) : target_(target ? target : &own_) {}

 protected:
  // Not owned when it is the caller's variable, which must then outlive the flag. A copied object
  // would go on pointing at the first one's own_, so hold these by pointer.
  T* target_;

 private:
  T own_{};
};

class StringValue final : public BoundValue<std::string> {
 public:
  StringValue(std::string* target, std::string_view initial) : BoundValue(target) {
    *target_ = std::string(initial);
  }
  Result<void> Set(std::string_view text) override {
    *target_ = std::string(text);
    return {};
  }
  std::string String() const override { return *target_; }
  std::string_view Type() const override { return "string"; }
  // Like the other kinds, judges the text of the default and not the current value, so the listing
  // stays the same after parsing.
  bool IsZero(std::string_view default_text) const override { return default_text.empty(); }
};

class BoolValue final : public BoundValue<bool> {
 public:
  BoolValue(bool* target, bool initial) : BoundValue(target) { *target_ = initial; }
  Result<void> Set(std::string_view text) override {
    auto parsed = ParseBool(text);
    // Leaves before the assignment, so a refused text keeps the former value.
    if (!parsed) return Fail(parsed.error());
    *target_ = *parsed;
    return {};
  }
  std::string String() const override { return *target_ ? "true" : "false"; }
  std::string_view Type() const override { return "bool"; }
  // Has to match the default text that BoolVarP writes.
  bool IsZero(std::string_view default_text) const override { return default_text == "false"; }
};

class Int32Value final : public BoundValue<std::int32_t> {
 public:
  Int32Value(std::int32_t* target, std::int32_t initial) : BoundValue(target) {
    *target_ = initial;
  }
  Result<void> Set(std::string_view text) override {
    auto parsed = ParseInt32(text);
    if (!parsed) return Fail(parsed.error());
    *target_ = *parsed;
    return {};
  }
  std::string String() const override { return std::to_string(*target_); }
  std::string_view Type() const override { return "int32"; }
  bool IsZero(std::string_view default_text) const override { return default_text == "0"; }
};

// A list of texts: the first value given replaces the default, each later one adds to it. A
// string list reads a value as one record of comma-separated values ("a,b" adds two texts); a
// string array takes it whole.
class StringListValue final : public BoundValue<std::vector<std::string>> {
 public:
  StringListValue(std::vector<std::string>* target, std::vector<std::string> initial, bool split)
      : BoundValue(target), split_(split) {
    *target_ = std::move(initial);
  }
  Result<void> Set(std::string_view text) override {
    std::vector<std::string> items;
    if (split_) {
      // An empty text yields no items: given first, it clears the default and leaves an empty
      // list. An array would get one empty text instead.
      auto record = ReadCSVRecord(text);
      if (!record) return Fail(record.error());
      items = std::move(*record);
    } else {
      items.emplace_back(text);
    }
    // Clears after the record has been read, so a malformed one leaves the list as it was. With
    // the default x, the values "a,b" and then "c" give a,b and then a,b,c.
    if (!given_) target_->clear();
    target_->insert(target_->end(), std::make_move_iterator(items.begin()),
                    std::make_move_iterator(items.end()));
    given_ = true;
    return {};
  }
  // Both kinds are written as a record, so the texts "a,b" and "c" show as ["a,b",c]. An empty
  // list gives [], the text IsZero compares with.
  std::string String() const override { return "[" + WriteCSVRecord(*target_) + "]"; }
  std::string_view Type() const override { return split_ ? "stringSlice" : "stringArray"; }
  bool IsZero(std::string_view default_text) const override { return default_text == "[]"; }

 private:
  bool split_;
  // Kept with the value and not the set, so a flag shared by several sets replaces its default
  // once in all.
  bool given_ = false;
};

// The type word of the usage listing: the type, except that string lists show as "strings".
std::string_view UsageWord(std::string_view type) {
  return type == "stringSlice" ? std::string_view("strings") : type;
}

// A character between single quotes, as the unknown-shorthand message shows it: escaped as Quote
// escapes it, except that a double quote stands bare and a single quote takes a backslash ('x',
// '"', '\'', '\xff').
std::string QuoteChar(std::string_view character) {
  std::string quoted = Quote(character);
  // Cuts off the double quotes around the text, leaving the escaped character to be put between
  // single ones.
  std::string inner = quoted.substr(1, quoted.size() - 2);
  if (inner == "\\\"") inner = "\"";
  if (inner == "'") inner = "\\'";
  return "'" + inner + "'";
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above the highest base in use, 16, so the caller's one comparison refuses both signs that are
  // no digits and digits too large for the base.
  return 99;
}

// Underscores may only separate digits, or follow a base prefix.
bool UnderscoresOk(std::string_view digits, bool after_prefix) {
  // True after a prefix, which lets 0x_1f pass although its digits start with an underscore.
  bool previous_digit = after_prefix;
  bool previous_underscore = false;
  for (char c : digits) {
    if (c == '_') {
      // Catches a leading underscore and the second one in 1__0. One at the end, as in 10_, is
      // caught by the return below.
      if (!previous_digit) return false;
      previous_digit = false;
      previous_underscore = true;
    } else {
      // Whatever is no underscore counts as a digit here; ParseInt32 checks the digits themselves
      // afterwards.
      previous_digit = true;
      previous_underscore = false;
    }
  }
  return !previous_underscore;
}

// Only fills in the fields; the flag belongs to no set until AddFlag takes it.
std::shared_ptr<Flag> NewFlag(std::string_view name, std::string_view shorthand,
                              std::string_view usage, std::string default_text,
                              std::string no_opt_default, std::shared_ptr<FlagValue> value) {
  auto flag = std::make_shared<Flag>();
  flag->name = name;
  flag->shorthand = shorthand;
  flag->usage = usage;
  flag->default_value = std::move(default_text);
  flag->no_opt_default = std::move(no_opt_default);
  flag->value = std::move(value);
  return flag;
}

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

}  // namespace

Result<std::int32_t> ParseInt32(std::string_view text) {
  // Quotes the whole text as given, sign and prefix included, which is why the parsing below eats
  // a separate view.
  auto syntax_error = [&] {
    return Fail(fmt::format("strconv.ParseInt: parsing {}: invalid syntax", Quote(text)));
  };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return syntax_error();
  int base = 10;
  bool prefixed = false;
  // A lone 0 stays decimal. Otherwise 010 is read as octal 8 and 0x1F as 31.
  if (s[0] == '0' && s.size() > 1) {
    // Setting this bit turns an ASCII capital into its small letter, so 0X works like 0x.
    char marker = static_cast<char>(s[1] | 0x20);
    // Asks for something after the marker. A bare 0x falls to the octal branch, where x is refused
    // as a digit.
    if (s.size() >= 3 && (marker == 'x' || marker == 'o' || marker == 'b')) {
      base = marker == 'x' ? 16 : marker == 'o' ? 8 : 2;
      s.remove_prefix(2);
      prefixed = true;
    } else {
      base = 8;  // a leading zero means octal, and counts as a digit before an underscore
      s.remove_prefix(1);
      prefixed = true;
    }
  }
  if (s.find('_') != std::string_view::npos && !UnderscoresOk(s, prefixed)) return syntax_error();
  // One step from the cap in base 16 is at most 2^32 * 16 + 15, far inside 64 bits, so the product
  // cannot overflow. Once reached, the cap holds for the remaining digits.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  bool any_digit = false;
  for (char c : s) {
    if (c == '_') continue;
    int digit = DigitValue(c);
    // Checked for all characters even when the number is already too large, so a bad digit is
    // reported as a syntax error rather than as out of range.
    if (digit >= base) return syntax_error();
    any_digit = true;
    // Saturate: anything past 2^32 is out of range anyway, and the rest still needs checking.
    magnitude = std::min(kCap, magnitude * static_cast<std::uint64_t>(base) +
                                   static_cast<std::uint64_t>(digit));
  }
  if (!any_digit && base != 8) return syntax_error();
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 31) : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) {
    return Fail(fmt::format("strconv.ParseInt: parsing {}: value out of range", Quote(text)));
  }
  // Negated in 64 bits, because 2^31 does not fit a 32-bit integer before the sign is applied.
  auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Compares the whole text with fixed spellings: no trimming and no other mix of cases, so "tRUE"
// and " true" are errors.
Result<bool> ParseBool(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue)) return true;
  if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse)) return false;
  return Fail(fmt::format("strconv.ParseBool: parsing {}: invalid syntax", Quote(text)));
}

std::string Flag::DisplayName() const {
  if (shorthand.empty()) return "--" + name;
  return fmt::format("-{}, --{}", shorthand, name);
}

// ---------------------------------------------------------------------------------------------
// Definitions

bool FlagSet::CheckDefinition(std::string_view name, std::string_view shorthand) {
  // Stops at the first reason, so a refused definition leaves one error. The tests only read the
  // set, and the caller goes on to AddFlag when this returns true.
  if (name.empty()) {
    definition_errors_.emplace_back("flag name cannot be empty");
    return false;
  }
  // Merged flags count too, as Find walks through all entries.
  if (Find(name)) {
    definition_errors_.emplace_back(fmt::format("flag redefined: {}", name));
    return false;
  }
  if (shorthand.empty()) return true;
  // Counts characters and not bytes, so a letter of several bytes will do. Parse needs both signs
  // for itself: "--" begins a long flag or ends the flags, and "=" separates a value.
  if (text::CharCount(shorthand) != 1 || shorthand == "-" || shorthand == "=") {
    definition_errors_.emplace_back(
        fmt::format("{} shorthand of flag {} is not one character", Quote(shorthand), Quote(name)));
    return false;
  }
  // Here a taken shorthand drops the whole definition, unlike in AddFlag, which keeps the flag and
  // leaves out its shorthand.
  if (auto taken = shorthands_.find(shorthand); taken != shorthands_.end()) {
    definition_errors_.emplace_back(
        fmt::format("unable to redefine {} shorthand: it's already used for {} flag",
                    QuoteChar(shorthand), Quote(taken->second->name)));
    return false;
  }
  return true;
}

// The typed definitions check first, so a refused definition leaves the variable untouched.
void FlagSet::StringVarP(std::string* target, std::string_view name, std::string_view shorthand,
                         std::string_view default_value, std::string_view usage) {
  if (!CheckDefinition(name, shorthand)) return;
  // The empty text before the value means that nothing is implied, so the flag needs "=" or takes
  // the next word.
  AddFlag(NewFlag(name, shorthand, usage, std::string(default_value), "",
                  std::make_shared<StringValue>(target, default_value)));
}

void FlagSet::StringVar(std::string* target, std::string_view name, std::string_view default_value,
                        std::string_view usage) {
  // An empty shorthand stands for none; the other forms without the P do the same.
  StringVarP(target, name, "", default_value, usage);
}

void FlagSet::BoolVarP(bool* target, std::string_view name, std::string_view shorthand,
                       bool default_value, std::string_view usage) {
  if (!CheckDefinition(name, shorthand)) return;
  // The implied "true" makes a switch work alone. It also means that in "--name false" the second
  // word is positional; turning the switch off takes "--name=false".
  AddFlag(NewFlag(name, shorthand, usage, default_value ? "true" : "false", "true",
                  std::make_shared<BoolValue>(target, default_value)));
}

void FlagSet::BoolVar(bool* target, std::string_view name, bool default_value,
                      std::string_view usage) {
  BoolVarP(target, name, "", default_value, usage);
}

void FlagSet::Int32VarP(std::int32_t* target, std::string_view name, std::string_view shorthand,
                        std::int32_t default_value, std::string_view usage) {
  if (!CheckDefinition(name, shorthand)) return;
  AddFlag(NewFlag(name, shorthand, usage, std::to_string(default_value), "",
                  std::make_shared<Int32Value>(target, default_value)));
}

void FlagSet::Int32Var(std::int32_t* target, std::string_view name, std::int32_t default_value,
                       std::string_view usage) {
  Int32VarP(target, name, "", default_value, usage);
}

void FlagSet::StringListVarP(std::vector<std::string>* target, std::string_view name,
                             std::string_view shorthand, std::vector<std::string> default_value,
                             std::string_view usage, bool split) {
  if (!CheckDefinition(name, shorthand)) return;
  auto value = std::make_shared<StringListValue>(target, std::move(default_value), split);
  // Taken from the value so that the default shows in the same form as later values, and taken
  // before the pointer is moved away on the next line.
  std::string shown = value->String();
  AddFlag(NewFlag(name, shorthand, usage, std::move(shown), "", std::move(value)));
}

void FlagSet::StringSliceVarP(std::vector<std::string>* target, std::string_view name,
                              std::string_view shorthand, std::vector<std::string> default_value,
                              std::string_view usage) {
  StringListVarP(target, name, shorthand, std::move(default_value), usage, true);
}

void FlagSet::StringSliceVar(std::vector<std::string>* target, std::string_view name,
                             std::vector<std::string> default_value, std::string_view usage) {
  StringSliceVarP(target, name, "", std::move(default_value), usage);
}

void FlagSet::StringArrayVarP(std::vector<std::string>* target, std::string_view name,
                              std::string_view shorthand, std::vector<std::string> default_value,
                              std::string_view usage) {
  StringListVarP(target, name, shorthand, std::move(default_value), usage, false);
}

void FlagSet::StringArrayVar(std::vector<std::string>* target, std::string_view name,
                             std::vector<std::string> default_value, std::string_view usage) {
  StringArrayVarP(target, name, "", std::move(default_value), usage);
}

bool FlagSet::AddFlag(std::shared_ptr<Flag> flag, bool merged) {
  // The first flag of a name stays and the later one is refused without a recorded error; the
  // caller learns of it from the result alone.
  if (!flag || Find(flag->name)) return false;
  if (!flag->shorthand.empty()) shorthands_.emplace(flag->shorthand, flag);  // first one keeps it
  // Must come last, as the move empties the pointer that the shorthand map copies above.
  entries_.push_back(Entry{std::move(flag), merged});
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lookup

const FlagSet::Entry* FlagSet::Find(std::string_view name) const {
  // A linear search in insertion order. The entry found lies inside the vector, so the pointer
  // holds only until a flag is added.
  for (const Entry& entry : entries_)
    if (entry.flag->name == name) return &entry;
  return nullptr;
}

// The flag itself lives on the heap behind its shared pointer, so unlike the entry it stays in
// place when the set grows. The caller does not own it.
Flag* FlagSet::Lookup(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry ? entry->flag.get() : nullptr;
}

Flag* FlagSet::ShorthandLookup(std::string_view shorthand) const {
  // The map's std::less<> allows searching by a view without building a string.
  auto found = shorthands_.find(shorthand);
  return found == shorthands_.end() ? nullptr : found->second.get();
}

namespace {

// Compares with the value's own type word, so a string list is "stringSlice" here and not the
// "strings" of the listing.
Result<Flag*> TypedLookup(const FlagSet& set, std::string_view name, std::string_view type) {
  Flag* flag = set.Lookup(name);
  if (!flag) return Fail(fmt::format("flag accessed but not defined: {}", name));
  if (flag->Type() != type) {
    return Fail(fmt::format("trying to get {} value of flag of type {}", type, flag->Type()));
  }
  return flag;
}

}  // namespace

Result<std::int32_t> FlagSet::GetInt32(std::string_view name) const {
  auto flag = TypedLookup(*this, name, "int32");
  if (!flag) return Fail(flag.error());
  // Goes by way of the text, because the value interface has no typed access. Int32Value writes
  // plain decimal, which ParseInt32 reads back over the full range.
  return ParseInt32((*flag)->value->String());
}

// False for an unknown name as well. A flag set to the very text of its default still counts as
// changed.
bool FlagSet::Changed(std::string_view name) const {
  Flag* flag = Lookup(name);
  return flag && flag->changed;
}

Result<void> FlagSet::Set(std::string_view name, std::string_view value) {
  Flag* flag = Lookup(name);
  if (!flag) return Fail(fmt::format("no such flag -{}", name));
  return SetValue(*flag, value);
}

// The one place where Set and Parse meet. It puts the flag's name before the parser's reason, as
// in: invalid argument "x" for "-p, --port" flag: strconv.ParseInt: parsing "x": invalid syntax.
Result<void> FlagSet::SetValue(Flag& flag, std::string_view value) {
  if (auto set = flag.value->Set(value); !set) {
    return Fail(fmt::format("invalid argument {} for {} flag: {}", Quote(value),
                            Quote(flag.DisplayName()), set.error().text()));
  }
  // Reached after success only, so a refused text does not mark the flag.
  flag.changed = true;
  return {};
}

Result<void> FlagSet::SetImpliedValue(std::string_view name, std::string_view value) {
  Flag* flag = Lookup(name);
  if (!flag) return Fail(fmt::format("no such flag -{}", name));
  // Not checked against the type here; a text that does not parse comes up when the flag is given
  // without a value. An empty text means no implied value, so the flag needs one again.
  flag->no_opt_default = value;
  return {};
}

Result<void> FlagSet::MarkRequired(std::string_view name) {
  Flag* flag = Lookup(name);
  if (!flag) return Fail(fmt::format("no such flag -{}", name));
  // Only a mark: Parse does not look at it.
  flag->required = true;
  return {};
}

Result<void> FlagSet::SetAnnotation(std::string_view name, std::string_view key,
                                    std::vector<std::string> values) {
  Flag* flag = Lookup(name);
  if (!flag) return Fail(fmt::format("no such flag -{}", name));
  // Replaces the values already kept under this key.
  flag->annotations[std::string(key)] = std::move(values);
  return {};
}

// Copies the pointers, not the flags, so changes made through the result reach this set.
std::vector<std::shared_ptr<Flag>> FlagSet::All() const {
  std::vector<std::shared_ptr<Flag>> flags;
  flags.reserve(entries_.size());
  for (const Entry& entry : entries_) flags.push_back(entry.flag);
  return flags;
}

std::vector<std::shared_ptr<Flag>> FlagSet::Sorted() const {
  auto flags = All();
  std::stable_sort(flags.begin(), flags.end(),
                   [](const auto& a, const auto& b) { return a->name < b->name; });
  return flags;
}

// The merged mark sits on the entry and not on the flag, so a flag can be one set's own and merged
// into another.
std::vector<std::shared_ptr<Flag>> FlagSet::Defined() const {
  std::vector<std::shared_ptr<Flag>> flags;
  for (const Entry& entry : entries_)
    if (!entry.merged) flags.push_back(entry.flag);
  return flags;
}

bool FlagSet::HasAvailableFlags() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const Entry& entry) { return !entry.flag->hidden; });
}

// ---------------------------------------------------------------------------------------------
// Usage listing

std::string FlagSet::FlagUsages() const {
  // Works in two passes, since the help column depends on the widest head and that is known only
  // after all heads are built.
  struct Line {
    std::string head;
    std::string text;
  };
  std::vector<Line> lines;
  std::size_t widest = 0;
  for (const auto& flag : Sorted()) {
    if (flag->hidden) continue;
    Line line;
    // The six blanks take the room of "  -o, ", so the long names line up with or without a
    // shorthand.
    line.head = flag->shorthand.empty() ? "      --" + flag->name
                                        : fmt::format("  -{}, --{}", flag->shorthand, flag->name);
    const std::string_view type = flag->Type();
    // A switch shows no type word, and below no implied value either as long as that is the usual
    // "true".
    if (type != "bool") line.head += fmt::format(" {}", UsageWord(type));
    if (!flag->no_opt_default.empty()) {
      if (type == "string") {
        line.head += fmt::format("[=\"{}\"]", flag->no_opt_default);
      } else if (type != "bool" || flag->no_opt_default != "true") {
        line.head += fmt::format("[={}]", flag->no_opt_default);
      }
    }
    line.text = flag->usage;
    // Shows the default kept at definition, not what the variable holds now.
    if (!flag->value->IsZero(flag->default_value)) {
      line.text += type == "string" ? fmt::format(" (default {})", Quote(flag->default_value))
                                    : fmt::format(" (default {})", flag->default_value);
    }
    widest = std::max(widest, text::CharCount(line.head));
    lines.push_back(std::move(line));
  }
  std::string out;
  // The three blanks must match the padding below. With "  -o, --output string" as the widest
  // head, 21 characters, "      --all" has 11 and gets 10 + 3 blanks, so both help texts start
  // after 24 characters.
  const std::string indent = "\n" + Blanks(widest + 3);
  for (const Line& line : lines) {
    out += line.head;
    out += Blanks(widest - text::CharCount(line.head) + 3);
    // Continuation lines of a multi-line help text line up under its first line.
    for (char c : line.text) {
      if (c == '\n') {
        out += indent;
      } else {
        out += c;
      }
    }
    out += '\n';
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Parsing

Result<std::vector<std::string>> FlagSet::Parse(const std::vector<std::string>& arguments) {
  // Values are stored as the words are read, so flags before a faulty word keep what they were
  // given when Parse fails. A flag given twice ends with its last value, while a list collects
  // them.
  std::vector<std::string> positional;
  std::size_t next = 0;
  // Hands over the next word whatever it looks like, so "--file --x" sets file to "--x". Null
  // means the words have run out.
  auto take_next = [&]() -> const std::string* {
    return next < arguments.size() ? &arguments[next++] : nullptr;
  };
  while (next < arguments.size()) {
    const std::string& word = arguments[next++];
    // An empty word and a lone "-" are positional.
    if (word.size() < 2 || word[0] != '-') {
      positional.push_back(word);
      continue;
    }
    if (word[1] == '-') {
      if (word.size() == 2) {  // "--" ends the flags
        // The index already stands after the "--", so the marker itself is left out and all the
        // rest is taken unread, even words that look like flags.
        positional.insert(positional.end(), arguments.begin() + static_cast<long>(next),
                          arguments.end());
        break;
      }
      std::string_view body = std::string_view(word).substr(2);
      if (body[0] == '-' || body[0] == '=') return Fail(fmt::format("bad flag syntax: {}", word));
      // The first "=" splits, so "--set=a=b" gives set the value "a=b".
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      Flag* flag = Lookup(name);
      if (!flag) return Fail(fmt::format("unknown flag: --{}", name));
      std::string value;
      // The order decides: a written "=" wins, even with nothing after it, then the implied value,
      // and only then the next word. A flag with an implied value therefore never takes the word
      // after it.
      if (equals != std::string_view::npos) {
        value = body.substr(equals + 1);
      } else if (!flag->no_opt_default.empty()) {
        value = flag->no_opt_default;
      } else if (const std::string* given = take_next()) {
        value = *given;
      } else {
        return Fail(fmt::format("flag needs an argument: {}", word));
      }
      if (auto set = SetValue(*flag, value); !set) return Fail(set.error());
      continue;
    }
    // One or more short forms: "-y", "-yh", "-ofile", "-o=file", "-o file".
    std::string_view shorts = std::string_view(word).substr(1);
    while (!shorts.empty()) {
      // Steps by whole characters, as a shorthand may take several bytes.
      const std::size_t length = text::DecodeAt(shorts, 0).length;
      const std::string_view character = shorts.substr(0, length);
      Flag* flag = ShorthandLookup(character);
      if (!flag) {
        // Names what is left of the word, not all of it: if y is a switch and q is unknown, "-yq"
        // reports 'q' in -q.
        return Fail(fmt::format("unknown shorthand flag: {} in -{}", QuoteChar(character), shorts));
      }
      const std::string_view rest = shorts.substr(length);
      std::string value;
      // "=" splits off the value only when something follows it: a lone "=" after a flag that
      // takes a value is that value, and after a switch it is one more short form.
      if (rest.size() > 1 && rest[0] == '=') {
        value = rest.substr(1);
        // Emptying the view ends the loop, since the value has used up the word.
        shorts = {};
      } else if (!flag->no_opt_default.empty()) {
        // Only this branch goes on with the same word. With y a switch and o a text flag,
        // "-yofile" sets y to true, goes on with "ofile" and gives o the value "file".
        value = flag->no_opt_default;
        shorts = rest;
      } else if (!rest.empty()) {
        value = rest;
        shorts = {};
      } else if (const std::string* given = take_next()) {
        value = *given;
        shorts = {};
      } else {
        return Fail(fmt::format("flag needs an argument: {} in -{}", QuoteChar(character), shorts));
      }
      if (auto set = SetValue(*flag, value); !set) return Fail(set.error());
    }
  }
  return positional;
}

}  // namespace platform::cli
