// A small program that the Windows process and lock tests start, since the POSIX tools those
// tests use elsewhere (sh, sleep, python3) are not there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "args") {
    // One argument per line, between brackets, as the C runtime split the command line.
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    return 0;
  }
  if (mode == "echo") {
    // Standard input to standard output, a line on standard error, a variable, a status.
    int c;
    while ((c = std::getchar()) != EOF) std::putchar(c);
    std::fputs("err\n", stderr);
    const char* value = argc > 2 ? std::getenv(argv[2]) : nullptr;
    std::printf("%s\n", value != nullptr ? value : "(unset)");
    return 3;
  }
  if (mode == "sleep") {
    ::Sleep(5000);
    return 0;
  }
  if (mode == "flood") {
    std::string zeros(100000, '0');
    std::fwrite(zeros.data(), 1, zeros.size(), stdout);
    return 0;
  }
  if (mode == "lock" && argc == 4) {
    // Holds the first byte of the file, as the host CLI does, for half a second.
    HANDLE file =
        ::CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    OVERLAPPED at{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return 5;
    std::fclose(std::fopen(argv[3], "w"));
    ::Sleep(500);
    ::CloseHandle(file);
    return 0;
  }
  return 2;
}
