// File system helpers: whole-file reads with a size bound, directory creation, lookups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace platform::sys {

// Reads a whole regular file. Fails (with the system's reason) when it cannot be opened, when it
// is a directory, or when it is larger than `max_bytes` (code EFBIG).
Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes);

// Reads the process's standard input to its end. Fails when it holds more than `max_bytes` (code
// EFBIG) or cannot be read.
Result<std::string> ReadStandardInput(std::uint64_t max_bytes);

enum class FileKind { Missing, Regular, Directory, Other };
struct FileInfo {
  FileKind kind = FileKind::Missing;
  bool link = false;  // the path itself is a symbolic link (on Windows: a reparse point)
};
// Looks a path up; `kind` is that of what a link leads to. A missing path is an error with code
// ENOENT.
Result<FileInfo> Stat(const std::string& path);

// The names of a directory's entries (UTF-8, without "." and ".."), in no particular order.
// Fails with the system's reason when the directory cannot be read.
Result<std::vector<std::string>> ListDirectory(const std::string& path);

// Creates a directory and its missing parents with the given mode; an existing directory is fine.
// On Windows an owner-only mode (no group or other bits) gives only the current user access;
// other modes keep the ACL inherited from the parent folder.
Result<void> MakeDirs(const std::string& path, unsigned mode);

// Appends bytes to a file, creating it with the given mode (mapped as for MakeDirs on Windows) when
// missing. The file is opened and closed on each call. Errors read "open <path>: <reason>" or
// "write <path>: <reason>".
Result<void> AppendFile(const std::string& path, std::string_view bytes, unsigned mode);

// The directory part of a path ("." when there is none), with "/" as the separator (on Windows
// "\" too, after an optional drive letter).
std::string DirName(std::string_view path);
// Joins two path parts with the platform's separator.
std::string JoinPath(std::string_view a, std::string_view b);
// Whether the path is absolute (on Windows: a drive letter with a separator, a UNC path, or a
// path that starts at the root of the current drive).
bool IsAbsolutePath(std::string_view path);

}  // namespace platform::sys
