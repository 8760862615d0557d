/*
 * Prepares the folders the development service works in and fills the state folder with generated
 * certificates. `OpenStateDir` checks that the folder is private, takes its lock and only then
 * clears old scratch folders; `GenerateCredentials` makes a new scratch folder inside the state
 * folder it is given. Ownership of a scratch folder moves with the `ScratchDir` object, whose
 * destruction deletes it, so an early return on an error leaves none behind.
 */
#include "tools/secret-store-dev/credentials.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/sys/files.h"
#include "platform/sys/home.h"
#include "tests/common/files.h"

namespace tools::secret_store_dev {
namespace {

namespace fs = std::filesystem;
using platform::Fail;
using platform::Wrap;

// Shared by `Create` and the sweep in `OpenStateDir`, which recognises leftovers by this prefix
// alone; nothing else in a state folder may start with it.
constexpr std::string_view kScratchPrefix = ".secret-store-dev-";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Result<ScratchDir> ScratchDir::Create(const std::string& parent) {
  std::string pattern = platform::sys::JoinPath(parent, std::string(kScratchPrefix) + "XXXXXX");
  // `mkdtemp` writes the chosen name over the X's, so it needs a writable buffer that ends in a
  // null byte. It creates the folder with mode 0700.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return Wrap("cannot create a folder in " + parent, platform::errors::FromErrno(errno));
  }
  return ScratchDir(buffer.data());
}

// `exchange` leaves the source's path empty for certain, which its destructor takes as nothing to
// remove. A plain string move would not promise that.
ScratchDir::ScratchDir(ScratchDir&& other) noexcept
    : path_(std::exchange(other.path_, std::string())) {}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // A destructor has no way to return an error, so a failed removal is dropped; the `error_code`
  // overload reports it without throwing.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Result<std::string> DefaultStateDir() {
  // An empty variable counts as unset and leads to the home folder.
  if (std::string state = Env("XDG_STATE_HOME"); !state.empty()) {
    return platform::sys::JoinPath(state, "secret-store-dev");
  }
  auto home = platform::sys::HomeDir();
  if (!home)
    return Wrap("cannot find the home folder for the state folder; give --state-dir", home.error());
  return platform::sys::JoinPath(platform::sys::JoinPath(*home, ".local/state"),
                                 "secret-store-dev");
}

Result<std::string> PreparePrivateDir(const std::string& path) {
  if (auto made = platform::sys::MakeDirs(path, 0700); !made)
    return Wrap("cannot create " + path, made.error());
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return Fail(fmt::format("cannot resolve {}: {}", path, error.message()));
  fs::file_status status = fs::status(absolute, error);
  if (error) return Fail(fmt::format("cannot inspect {}: {}", path, error.message()));
  if (!fs::is_directory(status)) return Fail(path + " is not a folder");
  // A single group or other bit is enough to refuse: 0700 passes, 0750 does not.
  auto others = fs::perms::group_all | fs::perms::others_all;
  if ((status.permissions() & others) != fs::perms::none) {
    return Fail(fmt::format("{} is open to other users; use a private folder (chmod 700)", path));
  }
  return absolute.lexically_normal().string();
}

Result<StateDir> OpenStateDir(const std::string& path) {
  auto prepared = PreparePrivateDir(path);
  if (!prepared) return Fail(prepared.error());
  auto lock = platform::sys::LockFile::Open(platform::sys::JoinPath(*prepared, ".lock"));
  if (!lock) return Wrap("cannot lock " + *prepared, lock.error());
  // Two outcomes are kept apart: an error means the lock could not be tried, false means someone
  // else holds it.
  auto free = lock->TryLock();
  if (!free) return Wrap("cannot lock " + *prepared, free.error());
  if (!*free) {
    return Fail(fmt::format(
        "the state folder {} is in use by another secret-store-dev; give another --state-dir",
        *prepared));
  }
  // Must stay after the lock is taken, since a running service's scratch folder has the same
  // prefix and would be deleted. Failing to list the folder or to remove an entry does not stop
  // the start.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(*prepared, error)) {
    if (entry.path().filename().string().starts_with(kScratchPrefix)) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }
  return StateDir{*prepared, std::move(*lock)};
}

Result<GeneratedCredentials> GenerateCredentials(const std::string& state_dir) {
  auto scratch = ScratchDir::Create(state_dir);
  if (!scratch) return Fail(scratch.error());
  auto certificates = tests::support::GenerateCertificates(scratch->path());
  if (!certificates) return Wrap("cannot generate certificates", certificates.error());
  GeneratedCredentials generated{std::move(*certificates), std::move(*scratch),
                                 platform::sys::JoinPath(state_dir, "ca.crt"),
                                 platform::sys::JoinPath(state_dir, "client.crt"),
                                 platform::sys::JoinPath(state_dir, "client.key")};
  // Refers to the moved set inside `generated`; the local `certificates` has been moved from by
  // now.
  const tests::support::Certificates& certs = generated.certificates;
  // The server's key is not in this list, so it is not copied out of the scratch folder. On a
  // failed write `generated` goes out of scope and takes the scratch folder with it.
  for (const auto& [path, content] : {std::pair{generated.ca_file, certs.ca.cert_pem},
                                      std::pair{generated.client_cert_file, certs.client.cert_pem},
                                      std::pair{generated.client_key_file, certs.client.key_pem}}) {
    if (auto written = tests::common::WriteFile(path, content); !written)
      return Fail(written.error());
  }
  return generated;
}

}  // namespace tools::secret_store_dev
