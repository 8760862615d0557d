#include "platform/text/unified_diff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(UnifiedDiff, HunksAsDiffWritesThem) {
  struct Case {
    std::string name, before, after, diff;
  } cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"both empty", "", "", ""},
      {"new text", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"removed text", "a\n", "", "@@ -1 +0,0 @@\n-a\n"},
      {"one change in the middle", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nX\n6\n7\n8\n9\n",
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+X\n 6\n 7\n 8\n"},
      // Six unchanged lines between two changes still make one hunk; seven make two.
      {"six apart", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n",
       "X\n2\n3\n4\n5\n6\n7\nY\n9\n10\n11\n12\n13\n",
       "@@ -1,11 +1,11 @@\n-1\n+X\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+Y\n 9\n 10\n 11\n"},
      {"seven apart", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n",
       "X\n2\n3\n4\n5\n6\n7\n8\nY\n10\n11\n12\n13\n",
       "@@ -1,4 +1,4 @@\n-1\n+X\n 2\n 3\n 4\n@@ -6,7 +6,7 @@\n 6\n 7\n 8\n-9\n+Y\n 10\n 11\n 12\n"},
      {"an added last line", "a\nb\nc\nd\ne\nf\ng\nh\n", "a\nb\nx\nd\ne\nf\ng\nh\ni\n",
       "@@ -1,8 +1,9 @@\n a\n b\n-c\n+x\n d\n e\n f\n g\n h\n+i\n"},
      // A longer old text: removed lines still come before the added ones.
      {"shorter after", "k: 1\nl: 2\nm: 3\n", "k: 9\n",
       "@@ -1,3 +1 @@\n-k: 1\n-l: 2\n-m: 3\n+k: 9\n"},
      {"no final line break", "a\nb", "a\nc",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"line break added", "a", "a\n", "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnifiedDiff(c.before, c.after), c.diff) << c.name;
  EXPECT_EQ(UnifiedDiff("a\nb\nc\n", "a\nX\nc\n", 0), "@@ -2 +2 @@\n-b\n+X\n");
}

TEST(UnifiedDiff, LargeTextsStayQuick) {
  // One change in a large text: the common start and end are matched line for line.
  std::string before, after;
  for (int i = 0; i < 50'000; ++i) {
    before += std::to_string(i) + "\n";
    after += (i == 25'000 ? std::string("x") : std::to_string(i)) + "\n";
  }
  EXPECT_EQ(
      UnifiedDiff(before, after),
      "@@ -24998,7 +24998,7 @@\n 24997\n 24998\n 24999\n-25000\n+x\n 25001\n 25002\n 25003\n");
  // Texts with nothing in common beyond a limit: every old line removed, every new one added.
  std::string other;
  for (int i = 0; i < 12'000; ++i) other += fmt::format("o{}\n", i);
  const std::string diff = UnifiedDiff(before.substr(0, other.size()), other);
  EXPECT_TRUE(diff.starts_with("@@ -1,")) << diff.substr(0, 40);
  std::size_t added = 0;
  for (std::size_t at = 0; (at = diff.find("\n+o", at)) != std::string::npos; ++at) ++added;
  EXPECT_EQ(added, 12'000u);
}

}  // namespace
}  // namespace platform::text
