// Where the server's certificate is checked against when the configuration names no authority:
// the certificates of SSL_CERT_FILE and SSL_CERT_DIR, read the way Kubernetes clients read them.
#pragma once

#include <string>
#include <string_view>

namespace platform::http::detail {

// The CERTIFICATE blocks of PEM text, each with its BEGIN and END lines, joined by line breaks.
std::string CertificateBlocks(std::string_view pem);

// The certificates of one file; none when it cannot be read or is no regular file.
std::string CertificatesInFile(const std::string& path);

// Every certificate held by a regular file (or a link to one) in the folders of `folders`
// (separated by ":", on Windows by ";"), whatever the files are called; files without certificates, unreadable
// files and missing folders add nothing.
std::string CertificatesInFolders(std::string_view folders);

}  // namespace platform::http::detail
