#include "pluginruntime/config/config_factory.h"

#include <cerrno>
#include <utility>

#include "platform/sys/files.h"
#include "platform/text/text.h"
#include "pluginruntime/config/clientconfig_filesystem.h"
#include "pluginruntime/config/clientconfig_lock.h"

namespace pluginruntime::config {

using platform::Result;
using platform::yaml::Node;

namespace {

constexpr const char* kConstructFailed = "failed to construct struct from config data";

// A file over the size bound is an error; every other read failure reads as an empty file.
bool IsSizeBoundFailure(const platform::Error& error) { return error.code() == EFBIG; }

// Releases the configuration lock when the read under it ends, however it ends.
class LockScope {
 public:
  LockScope() { AcquireQelConfigLock(); }
  ~LockScope() { ReleaseQelConfigLock(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;
};

}  // namespace

Node newClientConfigNode() {
  // An empty configuration leaves every field out, so its tree is one empty mapping; building it
  // directly spares a round trip through YAML text that could not fail anyway.
  Node tree;
  tree.kind = platform::yaml::NodeKind::Mapping;
  return tree;
}

ConfigFileRead ReadConfigFileNoLock() {
  ConfigFileRead read;
  auto path = ClientConfigPath();
  if (!path) {
    read.tree = platform::Wrap("failed getting client config path", path.error());
    return read;
  }
  read.path = *path;

  auto content = platform::sys::ReadFile(*path, MaxConfigFileBytes);
  if (!content) {
    read.exists = static_cast<bool>(platform::sys::Stat(*path));
    if (read.exists) read.trouble = content.error();
    if (IsSizeBoundFailure(content.error())) {
      read.tree = platform::Wrap(kConstructFailed, content.error());
    } else {
      read.tree = newClientConfigNode();
    }
    return read;
  }
  read.exists = true;
  if (platform::text::TrimSpace(*content).empty()) {
    read.tree = newClientConfigNode();
    return read;
  }

  auto tree = platform::yaml::Read(*content);
  if (!tree) {
    read.trouble = tree.error();
    read.tree = platform::Wrap(kConstructFailed, tree.error());
    return read;
  }
  read.tree = std::move(*tree);
  return read;
}

Result<Node> getConfigNodeNoLock() { return ReadConfigFileNoLock().tree; }

ConfigFileRead ReadConfigFile() {
  LockScope lock;
  return ReadConfigFileNoLock();
}

Result<Node> getConfigNode() {
  LockScope lock;
  return getConfigNodeNoLock();
}

}  // namespace pluginruntime::config
