// Flags of the command-line framework: typed values bound to the caller's variables, flag sets,
// command-line parsing and the usage listing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/completion.h"
#include "platform/errors/errors.h"

namespace platform::cli {

class Command;

// A flag's value. Kinds: text ("string"), switch ("bool"), 32-bit integer ("int32"), string list
// ("stringSlice", shown as "strings" in the listing) and string array ("stringArray"); a new kind
// is one more implementation of this interface.
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  // Parses `text` into the value. The error is the parser's reason alone, named as the framework
  // names its parsers, such as `strconv.ParseInt: parsing "abc": invalid syntax`; the flag set
  // puts the flag's name in front of it.
  virtual Result<void> Set(std::string_view text) = 0;
  // The current value in its text form.
  virtual std::string String() const = 0;
  // The type word of the usage listing and of the typed getters.
  virtual std::string_view Type() const = 0;
  // Whether `default_text` is the kind's zero value (no "(default ...)" in the listing then).
  virtual bool IsZero(std::string_view default_text) const = 0;
};

// One flag. Flags are shared (std::shared_ptr) between the set that defines them, the sets they
// are merged into and copies of commands; changing a field is seen everywhere.
struct Flag {
  std::string name;
  std::string shorthand;       // empty, or one character
  std::string usage;           // help text
  std::string default_value;   // the default's text form, as the listing shows it
  std::string no_opt_default;  // value taken when given without one ("true" for switches)
  bool hidden = false;         // left out of listings and completion
  bool required = false;       // running without it is an error
  bool changed = false;        // set on the command line
  std::map<std::string, std::vector<std::string>> annotations;
  std::shared_ptr<FlagValue> value;
  CompletionFunc completion;  // value candidates for shell completion; may be empty

  std::string_view Type() const { return value->Type(); }
  // "-o, --output" or "--output", as error messages name the flag.
  std::string DisplayName() const;
};

// An ordered set of flags with lookup, parsing and the usage listing.
//
// Definitions store the default in the bound variable at once. The same variable may be bound by
// flags of several sets; the last definition's default is what it holds until parsing sets it.
// Defining a name twice in one set (or a shorthand that is not one character, or taken) is a
// programming error: the definition is dropped and the error is kept in `DefinitionErrors()`,
// which `Command::Execute` reports before it runs anything.
class FlagSet {
 public:
  void StringVar(std::string* target, std::string_view name, std::string_view default_value,
                 std::string_view usage);
  void StringVarP(std::string* target, std::string_view name, std::string_view shorthand,
                  std::string_view default_value, std::string_view usage);
  void BoolVar(bool* target, std::string_view name, bool default_value, std::string_view usage);
  void BoolVarP(bool* target, std::string_view name, std::string_view shorthand, bool default_value,
                std::string_view usage);
  void Int32Var(std::int32_t* target, std::string_view name, std::int32_t default_value,
                std::string_view usage);
  void Int32VarP(std::int32_t* target, std::string_view name, std::string_view shorthand,
                 std::int32_t default_value, std::string_view usage);
  // Lists of texts; the first value given replaces the default, later ones add to it, so a flag
  // may be repeated. A string list splits each value as one record of comma-separated values
  // (csv_record.h): "-f a.yaml,b.yaml -f c.yaml" gives three texts, and a malformed record is an
  // invalid argument. A string array takes each value whole ("--from-literal k=a,b" is one text).
  // The listing shows their defaults as "[a,b]".
  void StringSliceVar(std::vector<std::string>* target, std::string_view name,
                      std::vector<std::string> default_value, std::string_view usage);
  void StringSliceVarP(std::vector<std::string>* target, std::string_view name,
                       std::string_view shorthand, std::vector<std::string> default_value,
                       std::string_view usage);
  void StringArrayVar(std::vector<std::string>* target, std::string_view name,
                      std::vector<std::string> default_value, std::string_view usage);
  void StringArrayVarP(std::vector<std::string>* target, std::string_view name,
                       std::string_view shorthand, std::vector<std::string> default_value,
                       std::string_view usage);
  // Adds a flag defined elsewhere, shared. Returns false (and adds nothing) when the name is
  // taken; a taken shorthand is dropped from this set's shorthand lookup only.
  bool AddFlag(std::shared_ptr<Flag> flag, bool merged = false);

  Flag* Lookup(std::string_view name) const;
  Flag* ShorthandLookup(std::string_view shorthand) const;

  // The value of an int32 flag by name. Errors: "flag accessed but not defined: <name>" and
  // "trying to get <type> value of flag of type <actual>".
  Result<std::int32_t> GetInt32(std::string_view name) const;
  // Sets a flag from text as the command line would, marking it changed.
  Result<void> Set(std::string_view name, std::string_view value);
  bool Changed(std::string_view name) const;

  // The value a flag takes when it is given without one ("--dry-run" alone is "--dry-run=client"):
  // a value then needs "=", and a word after the flag is no value of its. The listing shows it as
  // `--dry-run string[="client"]`.
  Result<void> SetImpliedValue(std::string_view name, std::string_view value);
  Result<void> MarkRequired(std::string_view name);
  Result<void> SetAnnotation(std::string_view name, std::string_view key,
                             std::vector<std::string> values);

  // All flags in insertion order, and sorted by name (the order of every listing).
  std::vector<std::shared_ptr<Flag>> All() const;
  std::vector<std::shared_ptr<Flag>> Sorted() const;
  // Flags defined in this set, without those merged in from other sets.
  std::vector<std::shared_ptr<Flag>> Defined() const;
  bool HasFlags() const { return !entries_.empty(); }
  bool HasAvailableFlags() const;  // any flag that is not hidden

  // The usage listing: one line per visible flag, sorted by name, heads padded to the longest
  // head plus three blanks, e.g. "  -o, --output string   output format (default \"table\")\n".
  std::string FlagUsages() const;

  // Parses a command line: flags (long, short, grouped, with "=" or a separate value) anywhere
  // among positional arguments, "--" ends the flags. Returns the positional arguments. A short
  // form's value after "=" is all that follows the first "=" when something does ("-f=x" gives
  // "x", "-y=false" turns a switch off); a lone "=" is no separator: "-f=" gives "=", and after a
  // switch it is read as the next short form ("-y=" is an unknown shorthand flag '='). Errors
  // carry the exact texts users see ("unknown flag: --x", "flag needs an argument: --file", ...).
  Result<std::vector<std::string>> Parse(const std::vector<std::string>& arguments);

  const std::vector<Error>& DefinitionErrors() const { return definition_errors_; }

 private:
  struct Entry {
    std::shared_ptr<Flag> flag;
    bool merged = false;
  };
  const Entry* Find(std::string_view name) const;
  // Records why a definition is refused; true when it may go ahead.
  bool CheckDefinition(std::string_view name, std::string_view shorthand);
  // A string list flag: split, values are comma-separated records (stringSlice); else each value is
  // taken whole (stringArray).
  void StringListVarP(std::vector<std::string>* target, std::string_view name,
                      std::string_view shorthand, std::vector<std::string> default_value,
                      std::string_view usage, bool split);
  Result<void> SetValue(Flag& flag, std::string_view value);

  std::vector<Entry> entries_;
  std::map<std::string, std::shared_ptr<Flag>, std::less<>> shorthands_;
  std::vector<Error> definition_errors_;
};

// Parses a 32-bit integer as the flag parser does: optional sign, decimal or 0x/0o/0b (and a
// leading 0 for octal), underscores between digits. Errors carry the framework's name of the
// parser: `strconv.ParseInt: parsing "x": invalid syntax` and
// `strconv.ParseInt: parsing "x": value out of range`.
Result<std::int32_t> ParseInt32(std::string_view text);
// Switch values: 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False. Error:
// `strconv.ParseBool: parsing "x": invalid syntax`.
Result<bool> ParseBool(std::string_view text);

}  // namespace platform::cli
