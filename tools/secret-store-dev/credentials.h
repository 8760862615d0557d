// Folders and certificates of the development service: the private state folder, scratch
// folders for freshly made keys, and the certificate set made when the user brings none.
#pragma once

#include <optional>
#include <string>

#include "platform/errors/errors.h"
#include "platform/sys/file_lock.h"
#include "tests/support/certs.h"

namespace tools::secret_store_dev {

using platform::Result;

// A fresh owner-only folder, removed with everything in it on destruction.
class ScratchDir {
 public:
  static Result<ScratchDir> Create(const std::string& parent);
  ScratchDir(ScratchDir&& other) noexcept;
  ScratchDir& operator=(ScratchDir&&) = delete;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::string& path() const { return path_; }

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// $XDG_STATE_HOME/secret-store-dev, else ~/.local/state/secret-store-dev.
Result<std::string> DefaultStateDir();

// Creates the folder (and missing parents) owner-only and returns its absolute path. An existing
// folder that other users may enter is refused rather than changed: it may be the user's own.
Result<std::string> PreparePrivateDir(const std::string& path);

// The state folder of one running service: prepared as above and locked ("<dir>/.lock") so that
// a second service does not overwrite its certificates. Scratch folders that a killed run left
// in it are removed.
struct StateDir {
  std::string path;  // absolute
  platform::sys::LockFile lock;
};
Result<StateDir> OpenStateDir(const std::string& path);

// A certificate set made at start-up. The authority and the client certificate and key are
// written into the state folder (ca.crt, client.crt, client.key) for other clients; the server's
// key lives in the scratch folder only as long as the service needs to load it.
struct GeneratedCredentials {
  tests::support::Certificates certificates;
  std::optional<ScratchDir> scratch;  // reset once the service has loaded the server's key
  std::string ca_file;
  std::string client_cert_file;
  std::string client_key_file;
};
Result<GeneratedCredentials> GenerateCredentials(const std::string& state_dir);

}  // namespace tools::secret_store_dev
