/*
 * Gathers key-value pairs from literals, files, folders and env files into one map, then writes
 * such a map as a JSON request body. Each source has its own reader, which checks that its values
 * are text and hands them to a shared collector that checks the keys. As the collector outlives
 * the readers, a key repeated across different flags is caught as well as one repeated within a
 * flag. The first error ends the reading and no partial map is returned.
 */
#include "cmd/plugin/secret/common/secret_values.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cmd/plugin/secret/common/documents.h"
#include "cmd/plugin/secret/common/env_file.h"
#include "platform/json/writer.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

namespace secret {
namespace {

using platform::Fail;
using platform::Result;
using platform::text::Quote;
namespace sys = platform::sys;

// Completes a message that begins with a path or a description of the value, so the callers put a
// space before it.
constexpr std::string_view kNotText = "is not UTF-8 text; binary values are not supported";

Result<void> CheckKey(std::string_view key) {
  // The cast matters where char is signed: the bytes of "é" would be negative there, and so count
  // as below 0x20.
  const bool control = std::any_of(key.begin(), key.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (key.empty() || control || key.find('/') != std::string_view::npos ||
      !platform::text::IsValidUTF8(key)) {
    return Fail(fmt::format(
        "invalid key {}: a key must be UTF-8 text, not empty, without \"/\" or control characters",
        Quote(key)));
  }
  return {};
}

class Values {
 public:
  // `where` goes in front of a key's error ("team1.env line 3: ").
  Result<void> Add(std::string key, std::string value, std::string_view where = {}) {
    if (auto valid = CheckKey(key); !valid) {
      return Fail(where.empty() ? valid.error().text()
                                : fmt::format("{}: {}", where, valid.error().text()));
    }
    // Looked up first because emplace would keep the old value and drop the new one without a
    // word.
    if (values_.contains(key)) return Fail(fmt::format("key {} is given twice", Quote(key)));
    values_.emplace(std::move(key), std::move(value));
    return {};
  }
  // Empties the collector, so it is called once, after the last source.
  std::map<std::string, std::string> Take() { return std::move(values_); }

 private:
  std::map<std::string, std::string> values_;
};

// Files, folder entries and env files are all read through here, so one check covers their
// encoding.
Result<std::string> ReadText(const std::string& path) {
  auto content = sys::ReadFile(path, kMaxRequestFileBytes);
  if (!content) return platform::Wrap(fmt::format("failed to read {}", path), content.error());
  if (!platform::text::IsValidUTF8(*content)) return Fail(fmt::format("{} {}", path, kNotText));
  return content;
}

Result<void> AddLiteral(Values& values, std::string_view literal) {
  const std::size_t equals = literal.find('=');
  // The argument is not repeated in the message, since it may be the secret value itself.
  if (equals == std::string_view::npos)
    return Fail("--from-literal needs KEY=VALUE: a value given has no \"=\"");
  const std::string key(literal.substr(0, equals));
  const std::string_view value = literal.substr(equals + 1);
  // Checked here because Add looks only at the key.
  if (!platform::text::IsValidUTF8(value)) {
    return Fail(fmt::format("the value of {} given with --from-literal {}", Quote(key), kNotText));
  }
  return values.Add(key, std::string(value));
}

Result<void> AddFolder(Values& values, const std::string& folder) {
  auto names = sys::ListDirectory(folder);
  if (!names) return platform::Wrap(fmt::format("failed to read folder {}", folder), names.error());
  // Sorted so that, with several bad files, the error reported does not depend on the order of the
  // listing.
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    const std::string path = sys::JoinPath(folder, name);
    auto info = sys::Stat(path);
    // Entries that cannot be looked up are passed over too. A leading dot does not exclude a file
    // here, unlike in a folder of request files.
    if (!info || info->kind != sys::FileKind::Regular) continue;
    auto content = ReadText(path);
    if (!content) return Fail(content.error());
    if (auto added = values.Add(name, std::move(*content)); !added) return added;
  }
  return {};
}

Result<void> AddFile(Values& values, std::string_view source) {
  // The first "=" always ends the key, so a path that holds one needs a key in front: "k=a=b"
  // reads the file "a=b" as "k".
  const std::size_t equals = source.find('=');
  const bool keyed = equals != std::string_view::npos;
  const std::string path(keyed ? source.substr(equals + 1) : source);
  if (keyed && path.empty()) return Fail("--from-file KEY=PATH needs a path after \"=\"");
  auto info = sys::Stat(path);
  // A failed lookup is not reported here; ReadText then fails on the same path and gives the
  // reason.
  if (info && info->kind == sys::FileKind::Directory) {
    if (keyed) {
      return Fail(
          "--from-file KEY=FOLDER: a folder gives one key per file, named after it; give it "
          "without KEY=");
    }
    return AddFolder(values, path);
  }
  auto content = ReadText(path);
  if (!content) return Fail(content.error());
  std::string key = keyed ? std::string(source.substr(0, equals))
                          : std::filesystem::path(path).filename().string();
  return values.Add(std::move(key), std::move(*content));
}

Result<void> AddEnvFile(Values& values, const std::string& path) {
  auto content = ReadText(path);
  if (!content) return Fail(content.error());
  auto entries = ParseEnvFile(*content, path);
  if (!entries) return Fail(entries.error());
  for (EnvEntry& entry : *entries) {
    const std::string where = fmt::format("{} line {}", path, entry.line);
    if (auto added = values.Add(std::move(entry.key), std::move(entry.value), where); !added)
      return added;
  }
  return {};
}

}  // namespace

Result<std::map<std::string, std::string>> ReadSecretValues(const SecretValueFlags& flags) {
  Values values;
  // The order is fixed by kind of flag, not by the command line. As duplicates are refused, it
  // decides only which error comes first.
  for (const std::string& literal : flags.literals)
    if (auto added = AddLiteral(values, literal); !added) return Fail(added.error());
  for (const std::string& file : flags.files)
    if (auto added = AddFile(values, file); !added) return Fail(added.error());
  for (const std::string& env_file : flags.env_files)
    if (auto added = AddEnvFile(values, env_file); !added) return Fail(added.error());
  return values.Take();
}

Result<std::string> SecretValuesBody(std::string_view name,
                                     const std::map<std::string, std::string>& values) {
  // Made an object explicitly: a default JSON value is null, and an empty map would give
  // "spec":null instead of "spec":{}.
  nlohmann::json spec = nlohmann::json::object();
  for (const auto& [key, value] : values) spec[key] = value;
  const nlohmann::json document = {{"metadata", {{"name", std::string(name)}}},
                                   {"spec", std::move(spec)}};
  return platform::json::Write(document, {.indent = false});
}

}  // namespace secret
