// Where the server's certificate is checked against when the configuration names no authority:
// the system's bundle and certificate folders, or SSL_CERT_FILE and SSL_CERT_DIR in their place,
// read the way Kubernetes clients read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::http::internal {

// The CERTIFICATE blocks of PEM text, each with its BEGIN and END lines, joined by line breaks.
std::string CertificateBlocks(std::string_view pem);

// The certificates of one file; none when it cannot be read or is no regular file.
std::string CertificatesInFile(const std::string& path);

// Every certificate held by a regular file (or a link to one) in the folders of `folders`
// (separated by ":", on Windows by ";"), whatever the files are called; files without certificates,
// unreadable files and missing folders add nothing.
std::string CertificatesInFolders(std::string_view folders);

// Where a system keeps its certificate authorities.
struct TrustPlaces {
  // Bundles, of which the first that exists is read.
  std::vector<std::string> files;
  // Folders, each of whose files is read.
  std::vector<std::string> folders;
};

// Where Linux systems keep them, in the order they are looked for.
TrustPlaces LinuxTrustPlaces();

// The certificates the server is checked against, as one block of PEM text: those of the bundle
// (SSL_CERT_FILE when set and not empty, else the first of `defaults.files` that exists) and of
// every file in the folders (SSL_CERT_DIR's when set and not empty, else `defaults.folders`).
// A certificate found in several places is kept once. Fails, naming every place looked at, when
// none is found at all:
//   no certificate authority to check the server against: the kubeconfig names none and none was
//   found in <file>, ..., <folder>, ...
Result<std::string> SystemCertificates(const TrustPlaces& defaults);

}  // namespace platform::http::internal
