// secret-man-pages: the manual pages of the release, one per command page that `generate-docs`
// wrote, into a man1 folder. The host CLI's own root page ("qel") is left out: that manual is the
// host's.
//
//   secret-man-pages DOCS_DIR OUT_DIR "secret v1.4.0" YYYY-MM-DD
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/man-pages/man_page.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "secret-man-pages: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: secret-man-pages DOCS_DIR OUT_DIR SOURCE DATE");
  const std::filesystem::path docs = argv[1];
  const std::filesystem::path out = argv[2];
  const man_pages::PageHeader header{argv[4], argv[3], "QEL CLI"};

  std::error_code error;
  std::vector<std::filesystem::path> markdown;
  for (const auto& entry : std::filesystem::directory_iterator(docs, error)) {
    if (entry.path().extension() == ".md") markdown.push_back(entry.path());
  }
  if (error) return Fail(docs.string() + ": " + error.message());
  std::sort(markdown.begin(), markdown.end());
  std::filesystem::create_directories(out, error);
  if (error) return Fail(out.string() + ": " + error.message());

  int written = 0;
  for (const auto& path : markdown) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) return Fail(path.string() + ": cannot be read");
    auto page = man_pages::ParseMarkdownPage(text);
    if (!page) return Fail(path.string() + ": " + page.error().text());
    if (page->path.find(' ') == std::string::npos) continue;
    const auto target = out / man_pages::ManPageName(*page);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file << man_pages::RenderManPage(*page, header);
    file.close();
    if (!file) return Fail(target.string() + ": cannot be written");
    ++written;
  }
  if (written == 0) return Fail(docs.string() + " holds no command page");
  return 0;
}
