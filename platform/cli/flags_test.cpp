/*
 * Checks a command-line flag parser through its results: the variables it fills, the positional
 * words it returns and the exact text of its errors. Definitions bind a name to a caller's
 * variable, Parse writes into those variables, and Changed, Lookup and the typed getters then read
 * the same set by name. The parsing tests are tables whose rows each run against a newly built
 * set, so no row sees another's values. The rest cover number and boolean parsing, the help
 * listing and definitions that are refused.
 */
#include "platform/cli/flags.h"

#include <gtest/gtest.h>

namespace platform::cli {
namespace {

// A set with every kind: text with a short form, two switches, an integer.
struct Parsed {
  // The initial values differ from the defaults registered below. A row that expects "" or 0 for a
  // flag it does not mention therefore also proves that defining the flag stored its default.
  std::string file = "unset";
  bool yes = false;
  bool all = false;
  std::int32_t verbose = -1;
  FlagSet set;

  // The set receives the addresses of this object's own fields, so the object has to stay in place
  // and alive for as long as the set is used.
  Parsed() {
    set.StringVarP(&file, "file", "f", "", "request file");
    set.BoolVarP(&yes, "yes", "y", false, "confirm");
    set.BoolVarP(&all, "all", "a", false, "everything");
    set.Int32VarP(&verbose, "verbose", "v", 0, "log level");
  }
};

// Each row lists the expected value of all four flags, including those absent from the arguments.
// Short forms are read left to right: in "-yafx=y" the switches y and a are set, then f takes the
// remaining text "x=y" as it stands. Directly after f, one leading "=" is dropped when more text
// follows, so "-f=x.yaml" gives "x.yaml" and "-f==x" gives "=x".
TEST(FlagSetParse, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    // Holds "" where a row gives no file, which is the registered default and not the "unset" that
    // the field starts with.
    std::string file;
    bool yes, all;
    std::int32_t verbose;
    std::vector<std::string> positional;
  } cases[] = {
      {{"--file", "x.yaml"}, "x.yaml", false, false, 0, {}},
      {{"--file=x.yaml"}, "x.yaml", false, false, 0, {}},
      {{"--file="}, "", false, false, 0, {}},
      {{"-f", "x.yaml"}, "x.yaml", false, false, 0, {}},
      {{"-fx.yaml"}, "x.yaml", false, false, 0, {}},
      {{"-f=x.yaml"}, "x.yaml", false, false, 0, {}},
      // A lone "=" after a short form is its value, also at the end of a group.
      {{"-f="}, "=", false, false, 0, {}},
      {{"-yaf="}, "=", true, true, 0, {}},
      {{"-f==x"}, "=x", false, false, 0, {}},
      {{"-y=1"}, "", true, false, 0, {}},
      {{"-f", "--yes"}, "--yes", false, false, 0, {}},  // a value may look like a flag
      {{"-ya"}, "", true, true, 0, {}},
      {{"-yaf", "x"}, "x", true, true, 0, {}},
      {{"-yafx=y"}, "x=y", true, true, 0, {}},
      {{"--yes", "--all=false"}, "", true, false, 0, {}},
      {{"-y=false"}, "", false, false, 0, {}},
      {{"--yes", "pos"}, "", true, false, 0, {"pos"}},
      {{"a", "--yes", "b", "-v", "3", "c"}, "", true, false, 3, {"a", "b", "c"}},
      {{"a", "--", "--yes", "-f"}, "", false, false, 0, {"a", "--yes", "-f"}},
      {{"-", "", "x"}, "", false, false, 0, {"-", "", "x"}},
      {{"-v", "-5"}, "", false, false, -5, {}},
      {{"--verbose=0x10"}, "", false, false, 16, {}},
      {{"-v2147483647"}, "", false, false, 2147483647, {}},
  };
  for (const Case& c : cases) {
    Parsed p;
    auto positional = p.set.Parse(c.args);
    // A failed parse has no positional list to dereference below, so the test must stop here. The
    // messages call args.front(), which requires at least one argument in each row of this table.
    ASSERT_TRUE(positional) << c.args.front() << ": " << positional.error().text();
    EXPECT_EQ(*positional, c.positional) << c.args.front();
    EXPECT_EQ(p.file, c.file) << c.args.front();
    EXPECT_EQ(p.yes, c.yes) << c.args.front();
    EXPECT_EQ(p.all, c.all) << c.args.front();
    EXPECT_EQ(p.verbose, c.verbose) << c.args.front();
  }
}

// Messages are compared in full, so wording and quoting are part of the contract. Within a group,
// the reported text starts at the failing letter: "-yx" has already consumed y and complains about
// "-x". The two-byte "é" is reported as one character, while the invalid byte 0xff is escaped
// inside the quotes but repeated raw after "in".
TEST(FlagSetParse, MalformedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"--nope=1"}, "unknown flag: --nope"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-yx"}, "unknown shorthand flag: 'x' in -x"},
      {{"-y'"}, R"(unknown shorthand flag: '\'' in -')"},
      {{"-é"}, "unknown shorthand flag: 'é' in -é"},
      {{"-\xff"}, "unknown shorthand flag: '\\xff' in -\xff"},
      {{"--file"}, "flag needs an argument: --file"},
      {{"-f"}, "flag needs an argument: 'f' in -f"},
      {{"-yf"}, "flag needs an argument: 'f' in -f"},
      {{"---file"}, "bad flag syntax: ---file"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--verbose=abc"},
       R"(invalid argument "abc" for "-v, --verbose" flag: strconv.ParseInt: parsing "abc": invalid syntax)"},
      {{"--verbose", "99999999999"},
       R"(invalid argument "99999999999" for "-v, --verbose" flag: strconv.ParseInt: parsing "99999999999": value out of range)"},
      {{"-v", ""},
       R"(invalid argument "" for "-v, --verbose" flag: strconv.ParseInt: parsing "": invalid syntax)"},
      {{"--yes=maybe"},
       R"(invalid argument "maybe" for "-y, --yes" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
      {{"--verbose=\xff"},
       R"(invalid argument "\xff" for "-v, --verbose" flag: strconv.ParseInt: parsing "\xff": invalid syntax)"},
      // A switch followed by a lone "=" is set, and the "=" is read as one more short form.
      {{"-y="}, "unknown shorthand flag: '=' in -="},
      {{"-ay="}, "unknown shorthand flag: '=' in -="},
      {{"-v="},
       R"(invalid argument "=" for "-v, --verbose" flag: strconv.ParseInt: parsing "=": invalid syntax)"},
      // A switch given "=" and more takes what follows as its value.
      {{"-y=maybe"},
       R"(invalid argument "maybe" for "-y, --yes" flag: strconv.ParseBool: parsing "maybe": invalid syntax)"},
  };
  for (const Case& c : cases) {
    Parsed p;
    auto positional = p.set.Parse(c.args);
    ASSERT_FALSE(positional) << c.args.front();
    EXPECT_EQ(positional.error().text(), c.error);
  }
  // Without a short form, the message names the flag as "--level" alone, where the rows above show
  // "-v, --verbose". This needs its own set because every flag in Parsed has a short form.
  FlagSet long_only;
  std::int32_t level = 0;
  long_only.Int32Var(&level, "level", 0, "");
  EXPECT_EQ(
      long_only.Parse({"--level", "x"}).error().text(),
      R"(invalid argument "x" for "--level" flag: strconv.ParseInt: parsing "x": invalid syntax)");
}

// Uses a value of 1 << 20 = 1,048,576 characters. In the first call the first copy becomes the
// value of -f and the second is left as a positional word.
TEST(FlagSetParse, VeryLongValuesPassThrough) {
  Parsed p;
  const std::string huge(1 << 20, 'a');
  ASSERT_TRUE(p.set.Parse({"-f", huge, huge}));
  EXPECT_EQ(p.file, huge);
  auto bad = p.set.Parse({"--verbose", huge});
  ASSERT_FALSE(bad);
  // Only the ending is compared, which spares the test from spelling out a message built around a
  // megabyte of input.
  EXPECT_TRUE(bad.error().text().ends_with("invalid syntax"));
}

// Changed tells whether a flag was given, which its value alone cannot show, since a user may pass
// the default explicitly. An undefined name yields false, the same answer as a defined flag that
// was not given.
TEST(FlagSetParse, ChangedOnlyWhenGiven) {
  Parsed p;
  ASSERT_TRUE(p.set.Parse({"-y"}));
  EXPECT_TRUE(p.set.Changed("yes"));
  EXPECT_FALSE(p.set.Changed("file"));
  EXPECT_FALSE(p.set.Changed("nope"));
}

// Contrasts two list kinds. The slice kind reads each value as a comma-separated record with
// quoting, so "a,b.yaml" in quotes stays one item and an empty value gives an empty list. The
// array kind stores each value untouched, so "k=a,b" is one item and an empty value gives one
// empty item.
TEST(FlagSetParse, ListsAndImpliedValues) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files, literals;
    std::string dry_run;
    std::vector<std::string> positional;
  } cases[] = {
      {{}, {"default.yaml"}, {}, "none", {}},
      // The first value replaces the default; more are added, repeated or comma-separated.
      {{"-f", "a.yaml"}, {"a.yaml"}, {}, "none", {}},
      {{"-f", "a.yaml,b.yaml", "--file=c.yaml", "-fd.yaml"},
       {"a.yaml", "b.yaml", "c.yaml", "d.yaml"},
       {},
       "none",
       {}},
      {{"-f", "\"a,b.yaml\",c"}, {"a,b.yaml", "c"}, {}, "none", {}},
      {{"-f", ""}, {}, {}, "none", {}},
      {{"--from-literal", "k=a,b", "--from-literal", "k2="},
       {"default.yaml"},
       {"k=a,b", "k2="},
       "none",
       {}},
      {{"--from-literal", ""}, {"default.yaml"}, {""}, "none", {}},
      // Alone the implied value; a value needs "="; the next word is an argument.
      {{"--dry-run"}, {"default.yaml"}, {}, "client", {}},
      {{"--dry-run=server"}, {"default.yaml"}, {}, "server", {}},
      {{"--dry-run="}, {"default.yaml"}, {}, "", {}},
      {{"--dry-run", "none"}, {"default.yaml"}, {}, "client", {"none"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> files, literals;
    std::string dry_run;
    FlagSet set;
    set.StringSliceVarP(&files, "file", "f", {"default.yaml"}, "");
    set.StringArrayVar(&literals, "from-literal", {}, "");
    set.StringVar(&dry_run, "dry-run", "none", "");
    // The flag must be defined before it can get an implied value, because an unknown name is
    // refused, as the last check of this test shows.
    ASSERT_TRUE(set.SetImpliedValue("dry-run", "client"));
    auto positional = set.Parse(c.args);
    // Prints the whole argument list instead of its first element, because the first row has no
    // arguments and front() on an empty vector is undefined.
    ASSERT_TRUE(positional) << testing::PrintToString(c.args) << positional.error().text();
    EXPECT_EQ(files, c.files) << testing::PrintToString(c.args);
    EXPECT_EQ(literals, c.literals) << testing::PrintToString(c.args);
    EXPECT_EQ(dry_run, c.dry_run) << testing::PrintToString(c.args);
    EXPECT_EQ(*positional, c.positional) << testing::PrintToString(c.args);
  }
  std::vector<std::string> files;
  FlagSet set;
  set.StringSliceVarP(&files, "file", "f", {}, "");
  // Columns count from 1: in a"b the quote is the second character, hence column 2. The value is
  // shown escaped in the message, while the parser's own reason follows unescaped.
  EXPECT_EQ(
      set.Parse({"-f", "a\"b"}).error().text(),
      R"(invalid argument "a\"b" for "-f, --file" flag: parse error on line 1, column 2: bare " in non-quoted field)");
  EXPECT_FALSE(set.SetImpliedValue("nope", "x"));
}

// The prefix selects the base, and a bare leading zero means octal: "017" is 1*8 + 7 = 15. An
// underscore may stand between digits or right after a base prefix, so "0x_1f" is 31. Both ends of
// the 32-bit range are accepted.
TEST(ParseInt32, Forms) {
  struct Case {
    std::string text;
    std::int32_t value;
  } accepted[] = {
      {"0", 0},
      {"+7", 7},
      {"-2147483648", INT32_MIN},
      {"0x7fffffff", INT32_MAX},
      {"0X1F", 31},
      {"0b101", 5},
      {"0o17", 15},
      {"017", 15},
      {"1_000", 1000},
      {"0x_1f", 31},
      {"0_7", 7},
      {"-0", 0},
  };
  for (const Case& c : accepted) {
    auto value = ParseInt32(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
  // "08" fails because its leading zero makes it octal, which has no digit 8. Blanks are not
  // trimmed, underscores may not lead, trail or double, and the last entry is a digit outside
  // ASCII.
  for (std::string syntax :
       {"", "-", "+", "1_", "_1", "1__0", "08", "0x", "0b2", "1e3", " 1", "1 ", "0x_", "١"}) {
    auto value = ParseInt32(syntax);
    ASSERT_FALSE(value) << syntax;
    EXPECT_TRUE(value.error().text().ends_with(": invalid syntax")) << syntax;
  }
  // The first two lie one step beyond each end of the range. "0x80000000" is 2147483648 and must
  // be refused, not wrapped round to the negative minimum.
  for (std::string range : {"2147483648", "-2147483649", "0x80000000", "99999999999999999999999"}) {
    auto value = ParseInt32(range);
    ASSERT_FALSE(value) << range;
    EXPECT_EQ(value.error().text(),
              "strconv.ParseInt: parsing \"" + range + "\": value out of range");
  }
}

// Case matters: a word passes in all lower case, all upper case or with just a leading capital, so
// "tRUE" is refused. Surrounding blanks are not trimmed.
TEST(ParseBool, AcceptsExactlyTheSwitchWords) {
  for (std::string word : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(word), true);
  for (std::string word : {"0", "f", "F", "FALSE", "false", "False"})
    EXPECT_EQ(ParseBool(word), false);
  for (std::string word : {"", "yes", "tRUE", "2", " true"}) EXPECT_FALSE(ParseBool(word)) << word;
}

// Flags are listed by name, not in order of definition: output is defined first but printed last.
// The help column starts three blanks after the widest entry, and defaults of "", false and 0 are
// left out.
TEST(FlagSetUsages, ListingLayout) {
  std::string file, output;
  bool help = false, secret = false;
  std::int32_t count = 0, verbose = 0;
  FlagSet set;
  set.StringVarP(&output, "output", "o", "table", "output format: table (default), json, yaml");
  set.StringVarP(&file, "file", "f", "", "YAML file containing ...");
  set.BoolVarP(&help, "help", "h", false, "help for create");
  set.BoolVar(&secret, "secret", false, "not shown");
  // Lookup gives access to the flag held by the set, so changing it here affects the listing
  // printed below.
  set.Lookup("secret")->hidden = true;
  EXPECT_EQ(
      set.FlagUsages(),
      "  -f, --file string     YAML file containing ...\n"
      "  -h, --help            help for create\n"
      "  -o, --output string   output format: table (default), json, yaml (default \"table\")\n");

  // Flags without a short form are indented so that their long names line up with the others. A
  // second help line starts under the first: the widest entry, "      --verbose int32", takes 21
  // characters, plus three blanks. Text defaults are quoted and escaped, numbers and switches are
  // not.
  FlagSet other;
  other.Int32VarP(&count, "count", "c", 5, "how many");
  other.Int32Var(&verbose, "verbose", 0, "first line\nsecond line");
  other.BoolVar(&secret, "force", true, "force it");
  std::string quoted;
  other.StringVar(&quoted, "name", "a \"b\"", "the name");
  EXPECT_EQ(other.FlagUsages(),
            "  -c, --count int32     how many (default 5)\n"
            "      --force           force it (default true)\n"
            "      --name string     the name (default \"a \\\"b\\\"\")\n"
            "      --verbose int32   first line\n"
            "                        second line\n");
  EXPECT_EQ(FlagSet().FlagUsages(), "");

  // An implied value is printed as part of the entry and so widens the column for every row. A
  // list default is shown in the comma-separated form, which is why the single item "b,c" gets
  // quotes and the item a does not.
  std::vector<std::string> files, literals, paths;
  std::string dry_run;
  FlagSet lists;
  lists.StringSliceVarP(&files, "file", "f", {}, "files");
  lists.StringArrayVar(&literals, "from-literal", {}, "pairs");
  lists.StringSliceVar(&paths, "path", {"a", "b,c"}, "paths");
  lists.StringVar(&dry_run, "dry-run", "none", "dry run");
  ASSERT_TRUE(lists.SetImpliedValue("dry-run", "client"));
  EXPECT_EQ(lists.FlagUsages(),
            "      --dry-run string[=\"client\"]   dry run (default \"none\")\n"
            "  -f, --file strings                files\n"
            "      --from-literal stringArray    pairs\n"
            "      --path strings                paths (default [a,\"b,c\"])\n");
}

// Defining a flag writes its default to the variable at once, so two sets bound to one variable
// overwrite each other in order of definition. Parsing the first set still writes to it
// afterwards.
TEST(FlagSetDefinitions, DefaultsBindAndErrorsAreKept) {
  std::string shared = "untouched";
  FlagSet a, b;
  a.StringVarP(&shared, "output", "o", "yaml", "");
  EXPECT_EQ(shared, "yaml");
  b.StringVarP(&shared, "output", "o", "table", "");
  EXPECT_EQ(shared, "table");  // the last definition's default wins
  ASSERT_TRUE(a.Parse({"-o", "json"}));
  EXPECT_EQ(shared, "json");

  // Each of the three definitions below is refused. A refused definition must leave its variable
  // alone and add no flag, so "kept" survives and the set still holds one flag, while the reasons
  // collect in order.
  std::string other = "kept";
  a.StringVar(&other, "output", "x", "");       // same name
  a.StringVarP(&other, "file", "o", "x", "");   // taken shorthand
  a.StringVarP(&other, "name", "ab", "x", "");  // not one character
  EXPECT_EQ(other, "kept");
  // Must stop the test on a mismatch, since the lines below index the first three errors.
  ASSERT_EQ(a.DefinitionErrors().size(), 3u);
  EXPECT_EQ(a.DefinitionErrors()[0].text(), "flag redefined: output");
  EXPECT_EQ(a.DefinitionErrors()[1].text(),
            "unable to redefine 'o' shorthand: it's already used for \"output\" flag");
  EXPECT_EQ(a.DefinitionErrors()[2].text(),
            "\"ab\" shorthand of flag \"name\" is not one character");
  EXPECT_EQ(a.All().size(), 1u);
}

// The getters check the flag's type as well as its name, so a text flag and an undefined name fail
// with different messages. Annotations are stored on the flag itself and read back through Lookup;
// setting one on an undefined name fails.
TEST(FlagSetGetters, TypedAccess) {
  Parsed p;
  ASSERT_TRUE(p.set.Parse({"-v", "7", "-f", "x"}));
  EXPECT_EQ(p.set.GetInt32("verbose"), 7);
  EXPECT_EQ(p.set.GetInt32("file").error().text(),
            "trying to get int32 value of flag of type string");
  EXPECT_EQ(p.set.GetInt32("nope").error().text(), "flag accessed but not defined: nope");
  ASSERT_TRUE(p.set.SetAnnotation("file", "no-lint", {"true"}));
  EXPECT_EQ(p.set.Lookup("file")->annotations.at("no-lint"), std::vector<std::string>{"true"});
  EXPECT_FALSE(p.set.SetAnnotation("nope", "k", {}));
}

}  // namespace
}  // namespace platform::cli
