// Reading the client configuration file into a YAML node tree, with or without the lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/errors/errors.h"
#include "platform/yaml/reader.h"

namespace pluginruntime::config {

// A larger configuration file is refused with an error instead of being read into memory.
inline constexpr std::uint64_t MaxConfigFileBytes = 32u << 20;

// The tree of an empty configuration: one empty mapping.
platform::yaml::Node newClientConfigNode();

// One read of the file without the lock, with what getConfigNodeNoLock leaves out: whether the
// file is there, and why a file that is there gave no configuration of its own.
struct ConfigFileRead {
  std::string path;
  bool exists = false;
  platform::Result<platform::yaml::Node> tree;
  // The file is there but could not be read (the tree is then an empty configuration), is past
  // MaxConfigFileBytes, or is not YAML (the tree is then the error).
  std::optional<platform::Error> trouble;
};
ConfigFileRead ReadConfigFileNoLock();
// The same read under the configuration lock.
ConfigFileRead ReadConfigFile();

// Reads the file without the lock. A missing, unreadable, empty or white-space-only file reads as
// an empty configuration and nothing is created; a YAML syntax error, or a file larger than
// MaxConfigFileBytes, fails with "failed to construct struct from config data: <reason>".
platform::Result<platform::yaml::Node> getConfigNodeNoLock();
// The same read under the configuration lock, which is released on every way out.
platform::Result<platform::yaml::Node> getConfigNode();

}  // namespace pluginruntime::config
