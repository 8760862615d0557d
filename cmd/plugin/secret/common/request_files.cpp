/*
 * Turns a list of paths into a flat list of files to read. A path that is not a folder passes
 * straight through, while a folder is walked depth first, its matches gathered in an accumulator
 * that the recursive calls share. The first error ends the expansion, so the caller gets the whole
 * list or none of it.
 */
#include "cmd/plugin/secret/common/request_files.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "cmd/plugin/secret/common/documents.h"
#include "platform/sys/files.h"

namespace secret {
namespace {

using platform::Result;
namespace sys = platform::sys;

// What a folder walk found: the request files, and whether a subfolder was left out.
struct Walk {
  std::vector<std::string> files;
  bool skipped_subfolder = false;
};

Result<void> WalkFolder(const std::string& folder, bool recursive, Walk& walk) {
  auto names = sys::ListDirectory(folder);
  if (!names) return platform::Wrap(fmt::format("failed to read folder {}", folder), names.error());
  // The order of this loop is the order of the result. Strings compare by byte, so "A.yaml" comes
  // before "a.yml".
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    if (name.starts_with('.')) continue;
    const std::string path = sys::JoinPath(folder, name);
    auto info = sys::Stat(path);
    if (!info) continue;  // gone since the listing, or a link that leads nowhere
    if (info->kind == sys::FileKind::Directory) {
      if (!recursive) {
        // Used only to word the error when the folder gave no file at all.
        walk.skipped_subfolder = true;
      } else if (!info->link) {
        // Following links here could make the recursion endless, as a link may point back at a
        // folder above it.
        if (auto walked = WalkFolder(path, recursive, walk); !walked) return walked;
      }
    } else if (IsRequestFileName(name)) {
      walk.files.push_back(path);
    }
  }
  return {};
}

}  // namespace

bool IsRequestFileName(std::string_view name) {
  return name.ends_with(".yaml") || name.ends_with(".yml") || name.ends_with(".json");
}

Result<std::vector<std::string>> ExpandRequestPaths(const std::vector<std::string>& paths,
                                                    bool recursive) {
  std::vector<std::string> files;
  bool standard_input = false;
  for (const std::string& path : paths) {
    if (path == kStandardInputPath) {
      if (standard_input) return platform::Fail("-f - names standard input more than once");
      standard_input = true;
      files.push_back(path);
      continue;
    }
    auto info = sys::Stat(path);
    if (!info || info->kind != sys::FileKind::Directory) {
      files.push_back(path);
      continue;
    }
    // A fresh walk for each folder, so that an empty one is reported even when an earlier path
    // gave files.
    Walk walk;
    if (auto walked = WalkFolder(path, recursive, walk); !walked)
      return platform::Fail(walked.error());
    if (walk.files.empty()) {
      return platform::Fail(fmt::format("{} holds no .yaml, .yml or .json file{}", path,
                                        walk.skipped_subfolder ? "; -R reads its subfolders" : ""));
    }
    files.insert(files.end(), walk.files.begin(), walk.files.end());
  }
  return files;
}

}  // namespace secret
