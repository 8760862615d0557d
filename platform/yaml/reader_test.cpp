/*
 * Runs YAML text through the reader, the scalar resolver and the record decoder, and checks the
 * trees, values and error texts that come out. Read builds one document, ReadFirstDocument also
 * says whether content follows it, and ReadAllDocuments keeps the place of each document in the
 * stream. The limits on nodes, bytes and depth are tested with texts whose size was picked to land
 * just beyond or within them. The decoding tests share two sample records, whose Fields methods
 * tie members to YAML keys. Many tests are tables, with a trace or message that names the failing
 * row.
 */
#include "platform/yaml/reader.h"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/yaml/decode.h"
#include "platform/yaml/scalar.h"

namespace platform::yaml {
namespace {

TEST(Read, BuildsTreeWithPositions) {
  auto doc = Read("a: 1\nlist:\n  - x\n  - {k: v}\n");
  ASSERT_TRUE(doc) << doc.error().text();
  ASSERT_TRUE(doc->IsMapping());
  ASSERT_EQ(doc->entries.size(), 2u);
  const Node* list = doc->Find("list");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->IsSequence());
  EXPECT_EQ(list->items[0].value, "x");
  // Positions count from 1 and point at the value itself: in "  - x" the x stands in column 5,
  // after two blanks, the dash and a space.
  EXPECT_EQ(list->items[0].line, 3);
  EXPECT_EQ(list->items[0].column, 5);
  EXPECT_EQ(list->items[1].Find("k")->value, "v");
  EXPECT_EQ(doc->Find("missing"), nullptr);
}

TEST(Read, OnlyFirstDocumentAndEmptyStreams) {
  // Read returns at the end of the first document, so the unclosed bracket in the second must not
  // matter.
  auto doc = Read("a: 1\n---\nb: [unclosed\n");
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_NE(doc->Find("a"), nullptr);
  EXPECT_EQ(doc->Find("b"), nullptr);
  for (const char* empty : {"", "   \n", "# only a comment\n"}) {
    // With no document in the stream, Read hands back a plain empty scalar instead of an error,
    // and that resolves to null.
    auto e = Read(empty);
    ASSERT_TRUE(e) << empty;
    EXPECT_TRUE(e->IsNull()) << empty;
  }
}

TEST(ReadFirstDocument, SkipsEmptyDocumentsAndOnlyLooksIntoLaterOnes) {
  // Ten anchored lists, each after the first holding nine aliases to the one before. It goes far
  // past the default node limit when expanded, so it shows whether a document was really built.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char level = 'b'; level <= 'j'; ++level) {
    bomb += fmt::format("{0}: &{0} [*{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}]\n", level,
                        static_cast<char>(level - 1));
  }
  struct Case {
    std::string text;
    std::optional<std::string> a;  // the value of "a" in the document read; nullopt: no document
    bool more;
  };
  // A document counts as blank only without text, tag, anchor or quotes, so "---" gives no content
  // while "~", '' and !!str do. In the short rows with refused bytes, the first read fails and
  // ReadFirstDocument tries again on the text before those bytes. For "a: 1\n...\n\x01" that
  // shorter text has nothing after the marker, yet more must be true because of the refused byte.
  const Case cases[] = {
      {"", std::nullopt, false},
      {"  \n\n", std::nullopt, false},
      {"# only a comment\n", std::nullopt, false},
      {"---\n", std::nullopt, false},
      {"--- # empty\n...\n---\n...\n", std::nullopt, false},
      {"a: 1\n", "1", false},
      {"a: 1\n---\n", "1", false},
      {"a: 1\n...\n# done\n---\n---\n", "1", false},
      {"---\n---\na: 2\n", "2", false},
      {"--- {a: 3}\n", "3", false},
      {"a: 1\n---\na: 2\n", "1", true},
      {"a: 1\n---\n---\n- x\n", "1", true},
      {"a: 1\n--- ~\n", "1", true},
      {"a: 1\n--- ''\n", "1", true},
      {"a: 1\n--- !!str\n", "1", true},
      // Later documents are not built: what would fail them does not fail the read.
      {"a: 1\n---\nb: [unclosed\n", "1", true},
      {"a: 1\n--- *nowhere\n", "1", true},
      {"a: 1\n---\n" + bomb, "1", true},
      {"a: 1\n---\n" + std::string(10000, '['), "1", true},
      {"a: 1\n---\nb: \xff\xfe\n", "1", true},
      {"a: 1\n...\n\x01", "1", true},
      {"a: 1\n---\nb: " + std::string(40000, 'x') + "\x01\n", "1", true},
  };
  for (const Case& c : cases) {
    // Some rows are tens of thousands of characters long, so the trace shows just the start.
    SCOPED_TRACE(c.text.substr(0, 60));
    auto read = ReadFirstDocument(c.text);
    ASSERT_TRUE(read) << read.error().text();
    // Stops the test before root is dereferenced in a row where one side has no document.
    ASSERT_EQ(read->root.has_value(), c.a.has_value());
    if (c.a) {
      ASSERT_NE(read->root->Find("a"), nullptr);
      EXPECT_EQ(read->root->Find("a")->value, *c.a);
    }
    EXPECT_EQ(read->more, c.more);
  }

  // The document read fails as Read fails, also where the bytes are refused before it is parsed.
  for (const std::string& text : std::vector<std::string>{
           "a: [1\n---\na: 2\n", "---\n---\na: \xff\n", "a: 1\nb: \x01\n---\na: 2\n",
           "a: 1\nb: \x01", "---\na: *nowhere\n---\na: 2\n", bomb + "---\na: 2\n"}) {
    SCOPED_TRACE(text.substr(0, 60));
    // The second attempt must not rescue these texts. In "a: 1\nb: \x01" the part before the bad
    // byte ends without a marker, so the byte belongs to the document being read and the first
    // error stands.
    auto read = ReadFirstDocument(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text().substr(0, 6), "yaml: ");
  }
}

// Numbers count blank documents too: in "---\n---\na: 2\n---\n" the one with content is number 2.
// A "~" document has content and is kept.
TEST(ReadAllDocuments, EveryDocumentWithContentByItsPlace) {
  struct Case {
    std::string text;
    std::vector<std::pair<int, std::string>> documents;  // number, value of "a"
  } cases[] = {
      {"", {}},
      {"# only a comment\n---\n...\n", {}},
      {"a: 1\n", {{1, "1"}}},
      {"a: 1\n---\na: 2\n", {{1, "1"}, {2, "2"}}},
      {"---\n---\na: 2\n---\n", {{2, "2"}}},
      {"# lead\n--- {a: 1}\n--- ~\n--- {a: 3}\n", {{1, "1"}, {2, ""}, {3, "3"}}},
      {"a: &x 1\n---\nb: &x 2\na: *x\n", {{1, "1"}, {2, "2"}}},  // anchors per document
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = ReadAllDocuments(c.text);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->size(), c.documents.size());
    for (std::size_t i = 0; i < c.documents.size(); ++i) {
      EXPECT_EQ((*read)[i].number, c.documents[i].first);
      const Node* a = (*read)[i].root.Find("a");
      // Find gives a null pointer for the "~" document, since its root is a scalar, and the table
      // shows that as an empty string.
      EXPECT_EQ(a ? a->value : "", c.documents[i].second);
    }
  }
  // A later document fails the read, and an anchor of an earlier one is unknown there.
  for (const std::string& text :
       std::vector<std::string>{"a: 1\n---\nb: [unclosed\n", "a: &x 1\n---\nb: *x\n"}) {
    // Unlike ReadFirstDocument, this reads to the end of the stream. Anchors are cleared at the
    // start of each document, so *x has nothing to refer to in the second.
    auto read = ReadAllDocuments(text);
    ASSERT_FALSE(read) << text;
    EXPECT_TRUE(read.error().text().starts_with("yaml: ")) << read.error().text();
  }
  // The budgets hold for the stream as a whole.
  std::string many;
  // Each document costs 10 nodes, the list and its nine numbers, so the stream costs 300.
  for (int i = 0; i < 30; ++i) many += "---\n[1, 2, 3, 4, 5, 6, 7, 8, 9]\n";
  // Exactly 300 nodes still pass, as a count is refused only above the limit. The counters carry
  // on from one document to the next, so with a limit of 200 the list that opens document 21 is
  // refused.
  EXPECT_TRUE(ReadAllDocuments(many, {.max_nodes = 300}));
  auto over = ReadAllDocuments(many, {.max_nodes = 200});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(),
            "yaml: document expands to more than 200 nodes (too many aliases?)");
}

TEST(Read, ReportsSyntaxErrorsWithPosition) {
  auto doc = Read("a: [1, 2\nb: c\n");
  ASSERT_FALSE(doc);
  EXPECT_NE(doc.error().text().find("line "), std::string::npos) << doc.error().text();
  // The byte 0xff cannot occur in UTF-8, so the input is refused for its encoding, not its syntax.
  auto bad_utf8 = Read("a: \xff\xfe\n");
  ASSERT_FALSE(bad_utf8);
}

TEST(Read, ExpandsAliasesWithinBudget) {
  // The alias is replaced by a copy of the anchored mapping, so x can be looked up under both
  // keys.
  auto doc = Read("base: &b {x: 1}\ncopy: *b\n");
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(doc->Find("copy")->Find("x")->value, "1");

  // Each level doubles the size: ten levels of nine aliases is far beyond the budget.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  std::string prev = "a";
  // Every level is about nine times the one before: a costs 10 nodes, b 1 + 9 * 10 = 91, c 820, d
  // 7381 and e 66430. The total first passes 250000 at the third alias inside f. Aliases are
  // counted before they are copied, so the refused one is never built.
  for (char level = 'b'; level <= 'j'; ++level) {
    std::string name(1, level);
    bomb += name + ": &" + name + " [";
    for (int i = 0; i < 9; ++i) bomb += (i ? ", *" : "*") + prev;
    bomb += "]\n";
    prev = name;
  }
  auto exploded = Read(bomb);
  ASSERT_FALSE(exploded);
  EXPECT_NE(exploded.error().text().find("more than"), std::string::npos);
  EXPECT_FALSE(Read("a: *nowhere\n"));
}

TEST(Read, BoundsWhatAliasesExpandToInBytes) {
  // Few nodes, but each alias repeats a large scalar: the byte budget is what stops it.
  const std::string big(1 << 20, 'v');
  // The text is about 1 MiB, and ten times that is less than the 16 MiB floor, so the floor is the
  // limit. The anchored value and the two keys take 1048578 bytes, and the fifteenth alias brings
  // the sum to 16777218, two bytes too many.
  std::string document = "a: &a " + big + "\nb: [";
  for (int i = 0; i < 20; ++i) document += i ? ", *a" : "*a";
  document += "]\n";
  auto refused = Read(document);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "yaml: document expands to more than 16777216 bytes (too many aliases?)");

  // The budget grows with the file: ten times its size when that is more than the floor.
  ReadOptions small;
  // Lowers the floor so that the factor decides. The text below has 159 bytes, which allows 1590,
  // and the tree needs 1302: two keys, the value and twelve copies of 100 bytes.
  small.min_bytes = 1000;
  const std::string text =
      "a: &a " + std::string(100, 'v') + "\nb: [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n";
  auto within = Read(text, small);
  ASSERT_TRUE(within) << within.error().text();
  EXPECT_EQ(within->Find("b")->items.size(), 12u);
  // With a factor of 1 the text allows just 159 bytes, so the floor of 1000 applies and the ninth
  // alias goes past it.
  small.max_expansion = 1;
  auto beyond = Read(text, small);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().text(),
            "yaml: document expands to more than 1000 bytes (too many aliases?)");
  // Collections count what they hold, tags included.
  auto nested =
      Read("a: &a !!map {k: " + std::string(200, 'v') + "}\nb: [*a, *a, *a, *a, *a]\n", small);
  // One copy of the mapping costs 222 bytes: 21 for the long form of its tag, 1 for the key and
  // 200 for the value. The fourth alias brings the sum to 1112, above the floor of 1000.
  ASSERT_FALSE(nested);
}

TEST(Read, LimitsNesting) {
  // The default depth is 200, so bracket 201 is refused as it opens, before the reader can get as
  // far as the missing closing brackets.
  std::string deep(10000, '[');
  auto doc = Read(deep);
  ASSERT_FALSE(doc);
  EXPECT_NE(doc.error().text().find("nested deeper"), std::string::npos);
}

// Text that only some YAML readers take for another type stays a string here: "yes" is one, though
// PlainReadsAsOtherType reports it. A date and time joined by T needs a zone to be a timestamp,
// while the form with a space does without and is shown as UTC.
TEST(Scalar, TypesPlainScalars) {
  struct Case {
    const char* text;
    ScalarType type;
    const char* shown;  // text for strings, timestamps and big integers, else empty
  } cases[] = {
      {"", ScalarType::Null, ""},
      {"~", ScalarType::Null, ""},
      {"null", ScalarType::Null, ""},
      {"NULL", ScalarType::Null, ""},
      {"true", ScalarType::Bool, ""},
      {"False", ScalarType::Bool, ""},
      {"yes", ScalarType::String, "yes"},
      {"42", ScalarType::Int, ""},
      {"-17", ScalarType::Int, ""},
      {"1_000", ScalarType::Int, ""},
      {"0x1F", ScalarType::Int, ""},
      {"0o17", ScalarType::Int, ""},
      {"0b101", ScalarType::Int, ""},
      {"18446744073709551615", ScalarType::Uint, ""},
      // Decimal integers beyond 64 bits keep their digits; in other bases they stay text.
      {"99999999999999999999", ScalarType::BigInt, "99999999999999999999"},
      {"-000123456789012345678901", ScalarType::BigInt, "-123456789012345678901"},
      {"-9223372036854775809", ScalarType::BigInt, "-9223372036854775809"},
      {"-9223372036854775808", ScalarType::Int, ""},
      {"+1_000_000_000_000_000_000_000", ScalarType::BigInt, "1000000000000000000000"},
      {"0x1FFFFFFFFFFFFFFFFF", ScalarType::String, "0x1FFFFFFFFFFFFFFFFF"},
      {"99999999999999999999.0", ScalarType::Float, ""},
      {"1e3", ScalarType::Float, ""},
      {".5", ScalarType::Float, ""},
      {"-.inf", ScalarType::Float, ""},
      {".nan", ScalarType::Float, ""},
      {"1e400", ScalarType::String, "1e400"},
      {"2024-01-01", ScalarType::Timestamp, "2024-01-01T00:00:00Z"},
      {"2024-1-2", ScalarType::Timestamp, "2024-01-02T00:00:00Z"},
      {"2024-01-01T10:20:30Z", ScalarType::Timestamp, "2024-01-01T10:20:30Z"},
      {"2024-01-01T10:20:30.500+02:00", ScalarType::Timestamp, "2024-01-01T10:20:30.5+02:00"},
      {"2024-01-01T10:20:30+00:00", ScalarType::Timestamp, "2024-01-01T10:20:30Z"},
      {"2024-01-01 10:20:30", ScalarType::Timestamp, "2024-01-01T10:20:30Z"},
      {"2024-01-01T10:20:30", ScalarType::String, "2024-01-01T10:20:30"},
      {"2024-02-30", ScalarType::String, "2024-02-30"},
      {"1.2.3", ScalarType::String, "1.2.3"},
      {"-", ScalarType::String, "-"},
      {"0x", ScalarType::String, "0x"},
  };
  for (const auto& c : cases) {
    ScalarValue v = ResolvePlain(c.text);
    EXPECT_EQ(v.type, c.type) << c.text;
    // An empty shown means the row checks the type alone.
    if (*c.shown) {
      EXPECT_EQ(v.text, c.shown) << c.text;
    }
  }
  EXPECT_EQ(ResolvePlain("0x1F").integer, 31);
  EXPECT_EQ(ResolvePlain("1e3").floating, 1000.0);
}

// Quotes or a literal block make a string whatever the text looks like, but an explicit tag wins
// over both the quotes and the look of the text: !!int "7" is an integer and !!str 42 a string. An
// integer too large for 64 bits stays exact under !!int and becomes a float under !!float.
TEST(Scalar, QuotedAndTaggedScalars) {
  auto doc = Read(
      "a: \"42\"\nb: '~'\nc: !!str 42\nd: !!int \"7\"\ne: !!float 3\nf: |\n  x\n"
      "g: !!int 99999999999999999999\nh: !!float 99999999999999999999\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ(ResolveScalar(*doc->Find("a")).type, ScalarType::String);
  EXPECT_EQ(ResolveScalar(*doc->Find("b")).type, ScalarType::String);
  EXPECT_EQ(ResolveScalar(*doc->Find("c")).type, ScalarType::String);
  EXPECT_EQ(ResolveScalar(*doc->Find("d")).type, ScalarType::Int);
  EXPECT_EQ(ResolveScalar(*doc->Find("e")).type, ScalarType::Float);
  EXPECT_EQ(ResolveScalar(*doc->Find("f")).text, "x\n");
  EXPECT_EQ(ResolveScalar(*doc->Find("g")).type, ScalarType::BigInt);
  EXPECT_EQ(ResolveScalar(*doc->Find("h")).type, ScalarType::Float);
}

struct Item {
  std::string path;
  // Optional, so that an entry without the key can be told from one with an empty list.
  std::optional<std::vector<std::string>> caps;
  template <class V>
  void Fields(V& v) {
    v("path", path);
    // The key differs from the member name, so a decoder that went by anything but this string
    // would fail the tests below.
    v("capabilities", caps);
  }
};

struct Doc {
  std::string name;
  std::vector<Item> items;
  std::map<std::string, std::string> labels;
  // Takes a subtree of any shape as it stands, without a record type to describe it.
  std::optional<Node> free;
  bool on = false;
  std::int32_t count = 0;
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("items", items);
    v("labels", labels);
    v("free", free);
    v("on", on);
    v("count", count);
  }
};

TEST(Decode, FillsRecordsAndIgnoresUnknownKeys) {
  Doc doc;
  // Covers scalars that look like another type than their target: the name 42 and the label key 1
  // must arrive as the strings "42" and "1".
  auto status = ReadInto(
      "name: 42\nunknown: [1]\nitems:\n  - path: p\n    capabilities: [read]\n  - path: q\n"
      "labels: {a: b, 1: c}\nfree: {x: [1]}\non: true\ncount: 7\n",
      doc);
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_EQ(doc.name, "42");
  ASSERT_EQ(doc.items.size(), 2u);
  EXPECT_EQ(doc.items[0].caps, std::vector<std::string>{"read"});
  EXPECT_FALSE(doc.items[1].caps.has_value());
  EXPECT_EQ(doc.labels.at("1"), "c");
  ASSERT_TRUE(doc.free.has_value());
  EXPECT_TRUE(doc.free->IsMapping());
  EXPECT_TRUE(doc.on);
  EXPECT_EQ(doc.count, 7);
}

// Keys inside labels and free are not reported, because a map and a raw node accept any key. The
// misspelt "capability" is found inside a list element, and its path carries the index.
TEST(Decode, FindsTheKeysItIgnoresAtEveryDepthOfItsRecords) {
  auto node = Read(
      "name: a\nunknown: [1]\nitems:\n  - path: p\n    capability: read\n  - {path: q, x: 1}\n"
      "labels: {any: b}\nfree: {x: [1]}\n");
  ASSERT_TRUE(node) << node.error().text();
  std::vector<UnknownKey> found;
  FindUnknownKeys<Doc>(*node, found);
  ASSERT_EQ(found.size(), 3u);
  // The checks below go by position, so sorting by line frees them from the order in which keys
  // are reported. The three lines, 2, 5 and 6, are distinct.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.line < b.line; });
  EXPECT_EQ(found[0].path, "unknown");
  EXPECT_EQ(found[0].line, 2);
  EXPECT_EQ(found[1].path, "items[0].capability");
  EXPECT_EQ(found[1].line, 5);
  EXPECT_EQ(found[2].path, "items[1].x");
}

TEST(Decode, NullLeavesFieldsEmpty) {
  Doc doc;
  // A key with nothing after it, like items here, is null just as "~" is, and must not fail as a
  // wrong shape for a list.
  ASSERT_TRUE(ReadInto("name: ~\nitems:\nfree: null\n", doc));
  EXPECT_EQ(doc.name, "");
  EXPECT_TRUE(doc.items.empty());
  EXPECT_FALSE(doc.free.has_value());
  Doc empty;
  // Empty text reads as a null document, which is accepted where a mapping is expected.
  ASSERT_TRUE(ReadInto("", empty));
}

// Positions are those of the offending value, not of its key: in "items: text" that is column 8. A
// wrong root has no field path, so the message leaves that part out.
TEST(Decode, WrongShapesNameLineFieldAndShapes) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"items: text\n",
       "yaml: line 1, column 8: cannot decode string into field items: expected a sequence"},
      {"name: [a]\n",
       "yaml: line 1, column 7: cannot decode sequence into field name: expected a scalar"},
      {"items:\n  - path: {a: 1}\n",
       "yaml: line 2, column 11: cannot decode mapping into field items[0].path: expected a "
       "scalar"},
      {"- a\n", "yaml: line 1, column 1: cannot decode sequence: expected a mapping"},
      {"count: many\n",
       "yaml: line 1, column 8: cannot decode string into field count: expected an integer"},
  };
  for (const auto& c : cases) {
    // A new record for each row keeps one failed decode from affecting the next.
    Doc doc;
    auto status = ReadInto(c.text, doc);
    ASSERT_FALSE(status) << c.text;
    EXPECT_EQ(status.error().text(), c.want);
  }
}

}  // namespace
}  // namespace platform::yaml
