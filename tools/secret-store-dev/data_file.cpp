/*
 * Converts the service's objects to and from JSON text and keeps that text in one file. Saving
 * renders the complete list, writes it to a temporary file beside the target, flushes it, renames
 * it into place and flushes the folder. Loading reads the file with a size limit and checks each
 * entry's shape before handing out objects. `DataFile` holds a lock for its path, which is what
 * lets the saves use one fixed temporary name.
 */
#include "tools/secret-store-dev/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/sys/file_descriptor.h"
#include "platform/sys/files.h"
#include "tests/support/store.h"

namespace tools::secret_store_dev {
namespace {

using json = nlohmann::ordered_json;
using platform::Fail;
using platform::Wrap;
using platform::errors::FromErrno;
using platform::sys::FileDescriptor;

// Generous: the file holds what a developer typed in by hand.
constexpr std::uint64_t kMaxDataFileBytes = 256ull * 1024 * 1024;

// `write` may take fewer bytes than asked: if it takes 4 of 10, the view shrinks to the remaining
// 6 and the loop goes on. A call interrupted by a signal is repeated, and empty content succeeds
// without a write.
Result<void> WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(FromErrno(errno));
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The rename is durable only once the folder that holds the name is flushed too.
Result<void> SyncDirectory(const std::string& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(FromErrno(errno));
  if (::fsync(fd.get()) != 0) return Fail(FromErrno(errno));
  return {};
}

Result<void> WriteTemporary(const std::string& temp, std::string_view content) {
  // `O_NOFOLLOW` makes the open fail if the temporary name is a symbolic link, so the content is
  // not written to wherever it points.
  FileDescriptor fd(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return Fail(FromErrno(errno));
  // A leftover temporary file from an older run keeps its mode through O_CREAT.
  if (::fchmod(fd.get(), 0600) != 0) return Fail(FromErrno(errno));
  if (auto written = WriteAll(fd.get(), content); !written) return written;
  // Has to happen before the caller's rename; otherwise a crash could leave the final name on
  // content that never reached the disk.
  if (::fsync(fd.get()) != 0) return Fail(FromErrno(errno));
  // Closed by hand so that a failure is reported while the old file is still in place.
  if (!fd.Close()) return Fail(FromErrno(errno));
  return {};
}

// Checks the fields in a fixed order and reports the first fault, with the entry's position
// counted from 0. Messages name fields but do not repeat values, which may be secret.
Result<StoredObject> ParseEntry(const json& entry, std::size_t index) {
  auto fail = [index](std::string_view what) {
    return Fail(fmt::format("objects[{}]: {}", index, what));
  };
  if (!entry.is_object()) return fail("not an object");
  // Gives null both for a missing key and for a value that is not a string, so callers need one
  // test. The pointer leads into `entry` and is valid only as long as it is.
  auto text = [&entry](const char* key) -> const json* {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? &*it : nullptr;
  };
  const json* ns = text("namespace");
  const json* resource = text("resource");
  if (ns == nullptr) return fail("\"namespace\" is missing or not a text");
  // The null test has to come first, as the second half dereferences `resource`.
  if (resource == nullptr || !tests::support::IsStoreResource(resource->get<std::string>())) {
    return fail(
        "\"resource\" must be one of secretstorepolicies, secretstoreroles, keyvaluesecrets");
  }
  auto object = entry.find("object");
  if (object == entry.end() || !object->is_object())
    return fail("\"object\" is missing or not an object");
  const json* name = nullptr;
  if (auto meta = object->find("metadata"); meta != object->end() && meta->is_object()) {
    if (auto n = meta->find("name"); n != meta->end() && n->is_string()) name = &*n;
  }
  if (name == nullptr || name->get<std::string>().empty())
    return fail("the object has no metadata.name");
  // The object is taken whole, with fields not checked here and in the order they were read; other
  // keys of the entry itself are dropped.
  return StoredObject{ns->get<std::string>(), resource->get<std::string>(), *object};
}

}  // namespace

std::string RenderData(const std::vector<StoredObject>& objects) {
  json entries = json::array();
  for (const StoredObject& stored : objects) {
    entries.push_back({{"namespace", stored.namespace_name},
                       {"resource", stored.resource},
                       {"object", stored.object}});
  }
  json document = {{"objects", std::move(entries)}};
  // Objects arrive as parsed JSON, so their texts are valid UTF-8; replacing is only a safety net
  // against the one way dump() could throw.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<std::vector<StoredObject>> ParseData(std::string_view text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    // The parser quotes what it read last, which may be a whole secret: keep only where and why.
    std::string_view reason = error.what();
    // Without the marker `find` gives `npos` and the whole message is kept. `reason` points into
    // the exception's text, so it has to be used inside this handler.
    reason = reason.substr(0, reason.find("; last read:"));
    return Fail(fmt::format("not valid JSON: {}", reason));
  }
  if (!document.is_object()) return Fail("the top level is not an object");
  auto entries = document.find("objects");
  if (entries == document.end() || !entries->is_array())
    return Fail("\"objects\" is missing or not a list");
  // List order is kept, and one bad entry rejects the whole text, so a caller never gets part of a
  // file.
  std::vector<StoredObject> objects;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    auto entry = ParseEntry((*entries)[i], i);
    if (!entry) return Fail(entry.error());
    objects.push_back(std::move(*entry));
  }
  return objects;
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view content) {
  std::string temp = path + ".tmp";
  // Callers build `cause` from `errno` before this runs, so the `unlink` cannot change the error
  // that is reported.
  auto fail = [&](const platform::Error& cause) {
    ::unlink(temp.c_str());
    return Wrap("cannot save " + path, cause);
  };
  if (auto written = WriteTemporary(temp, content); !written) return fail(written.error());
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(FromErrno(errno));
  // The temporary name is gone after the rename, so there is nothing to clean up. An error from
  // here means that the new content is in place but may not survive a power loss.
  if (auto synced = SyncDirectory(platform::sys::DirName(path)); !synced) {
    return Wrap("cannot save " + path, synced.error());
  }
  return {};
}

Result<DataFile> DataFile::Open(const std::string& path) {
  // The lock sits on a file of its own because each save replaces the data file, and a lock on
  // that would stay with the replaced one. It must be held before the temporary file is removed,
  // which could otherwise belong to a save in progress.
  auto lock = platform::sys::LockFile::Open(path + ".lock");
  if (!lock) return Wrap("cannot lock " + path, lock.error());
  auto free = lock->TryLock();
  if (!free) return Wrap("cannot lock " + path, free.error());
  if (!*free) return Fail(fmt::format("{} is in use by another secret-store-dev", path));
  // A temporary file left by a process that was killed while saving holds nothing we need.
  ::unlink((path + ".tmp").c_str());
  return DataFile(path, std::move(*lock));
}

Result<std::vector<StoredObject>> DataFile::Load() const {
  auto text = platform::sys::ReadFile(path_, kMaxDataFileBytes);
  // Only a missing file counts as empty. Other read errors are passed on, so an unreadable file is
  // not mistaken for a fresh start and then overwritten.
  if (!text && text.error().code() == ENOENT) return std::vector<StoredObject>{};
  if (!text) return Wrap("cannot read " + path_, text.error());
  auto objects = ParseData(*text);
  if (!objects) return Wrap("cannot load " + path_, objects.error());
  return objects;
}

Result<void> DataFile::Save(const std::vector<StoredObject>& objects) const {
  return WriteFileAtomically(path_, RenderData(objects));
}

}  // namespace tools::secret_store_dev
