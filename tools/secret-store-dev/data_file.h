// The file that keeps the development service's objects across restarts: one JSON document,
// replaced as a whole on every change, and locked so that two services never share it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/errors/errors.h"
#include "platform/sys/file_lock.h"
#include "tests/support/store.h"

namespace tools::secret_store_dev {

using platform::Result;

// One object as the store holds it; metadata.name is its name.
using StoredObject = tests::support::StoreObject;

// The file's text: {"objects": [{"namespace": ..., "resource": ..., "object": {...}}, ...]}.
std::string RenderData(const std::vector<StoredObject>& objects);
// Reads that text back; a wrong shape is an error that says which entry and what is wrong.
Result<std::vector<StoredObject>> ParseData(std::string_view text);

// Replaces the file's content in one step: "<path>.tmp" is written (owner-only), flushed to disk
// and renamed over the file, so a crash at any moment leaves either the old or the new content.
// The caller makes sure no one else writes the same path at the same time.
Result<void> WriteFileAtomically(const std::string& path, std::string_view content);

class DataFile {
 public:
  // Takes the lock "<path>.lock"; fails when another process holds it.
  static Result<DataFile> Open(const std::string& path);

  // The objects in the file; none when there is no file yet.
  Result<std::vector<StoredObject>> Load() const;
  Result<void> Save(const std::vector<StoredObject>& objects) const;
  const std::string& path() const { return path_; }

 private:
  DataFile(std::string path, platform::sys::LockFile lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}

  std::string path_;
  platform::sys::LockFile lock_;
};

}  // namespace tools::secret_store_dev
