/*
 * Checks the escaping on its own, then the whole path from a Markdown page to the finished roff
 * text, and last the refusal of a page without a title. The full page is compared as one exact
 * string, so a change in spacing, section order or escaping shows up here.
 */
#include "tools/man-pages/man_page.h"

#include <gtest/gtest.h>

namespace man_pages {
namespace {

TEST(RoffEscape, KeepsTextLiteral) {
  const struct {
    std::string text, roff;
  } cases[] = {
      {"plain words", "plain words"}, {"--file string", "\\-\\-file string"},
      {"C:\\path", "C:\\epath"},      {".hidden line", "\\&.hidden line"},
      {"'quoted", "\\&'quoted"},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RoffEscape(c.text), c.roff) << c.text;
}

// Examples stand before the options here, while the expected output has them last before SEE ALSO,
// so the renderer's own order is tested. The example block holds an empty line and an indented
// dot.
constexpr const char* kPage = R"(## qel secret policy create

Create a policy for secret-store

### Synopsis

Creates the policy the file describes.

A second paragraph.

```
qel secret policy create [flags]
```

### Examples

```
  qel secret policy create -f policy.yaml

  .dot at the start
```

### Options

```
  -f, --file string   YAML file
  -h, --help          help for create
```

### Options inherited from parent commands

```
      --verbose int32   Sets the log level
```

### SEE ALSO

* [qel secret policy](qel_secret_policy.md)	 - Manage policies for secret-store
* [qel secret policy create sub](qel_secret_policy_create_sub.md)	 - A child
)";

TEST(ManPage, EverySectionOfTheMarkdownPage) {
  auto page = ParseMarkdownPage(kPage);
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ(ManPageName(*page), "qel-secret-policy-create.1");
  // The empty example line becomes `.sp`. The line "  .dot" needs no `\&`, since its first
  // character is a blank and roff sees no control line.
  EXPECT_EQ(RenderManPage(*page, {"2027-01-04", "secret v1.4.0", "QEL CLI"}),
            R"(.TH "QEL\-SECRET\-POLICY\-CREATE" 1 "2027-01-04" "secret v1.4.0" "QEL CLI"
.SH NAME
qel\-secret\-policy\-create \- Create a policy for secret\-store
.SH SYNOPSIS
.nf
.RS 4
qel secret policy create [flags]
.RE
.fi
.SH DESCRIPTION
Creates the policy the file describes.
.PP
A second paragraph.
.SH OPTIONS
.nf
.RS 4
  \-f, \-\-file string   YAML file
  \-h, \-\-help          help for create
.RE
.fi
.SH OPTIONS INHERITED FROM PARENT COMMANDS
.nf
.RS 4
      \-\-verbose int32   Sets the log level
.RE
.fi
.SH EXAMPLES
.nf
.RS 4
  qel secret policy create \-f policy.yaml
.sp
  .dot at the start
.RE
.fi
.SH SEE ALSO
.BR qel\-secret\-policy (1) ,
.BR qel\-secret\-policy\-create\-sub (1)
)");
}

// One "#" does not match the "## " prefix, and the error quotes the line as read, without its
// newline.
TEST(ManPage, APageWithoutTitleIsRefused) {
  auto page = ParseMarkdownPage("# something else\n");
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().text(), "not a command page: it begins with \"# something else\"");
}

}  // namespace
}  // namespace man_pages
