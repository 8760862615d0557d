#include "platform/sys/process.h"

#include "platform/sys/windows_api.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cwctype>
#include <map>

#include "platform/sys/command_line.h"
#include "platform/sys/windows_util.h"

namespace platform::sys {
namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// One of the child's standard streams: our end is an overlapped named pipe, so a single loop can
// wait on all three streams and the time limit; the child's end is a plain inheritable handle.
class Stream {
 public:
  Stream() = default;
  ~Stream() { Close(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool Create(bool child_reads, Handle& child_end) {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\secret-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter.fetch_add(1));
    const DWORD access = (child_reads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                         FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    pipe_.Reset(::CreateNamedPipeW(name.c_str(), access,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                   0, nullptr));
    if (!pipe_.valid()) return false;
    event_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_.valid()) return false;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    child_end.Reset(::CreateFileW(name.c_str(),
                                  child_reads ? GENERIC_READ | FILE_WRITE_ATTRIBUTES
                                              : GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                  0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return child_end.valid();
  }

  bool open() const { return pipe_.valid(); }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_.get(); }

  // Starts a read into the buffer; false at the end of the stream.
  bool StartRead() {
    return Start(::ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, Reset()));
  }
  bool StartWrite(const char* data, std::size_t size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, sizeof buffer_));
    return Start(::WriteFile(pipe_.get(), data, chunk, nullptr, Reset()));
  }
  // The bytes moved by the finished operation; false at the end of the stream (or a broken pipe).
  bool Finish(DWORD& bytes) {
    pending_ = false;
    bytes = 0;
    return ::GetOverlappedResult(pipe_.get(), &overlapped_, &bytes, FALSE) != 0;
  }
  const char* data() const { return buffer_; }

  void Close() {
    if (pending_) {
      // The operation must end before its buffer and OVERLAPPED go away.
      ::CancelIoEx(pipe_.get(), &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
      pending_ = false;
    }
    pipe_.Close();
  }

 private:
  OVERLAPPED* Reset() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    ::ResetEvent(event_.get());
    return &overlapped_;
  }
  bool Start(BOOL done) {
    if (!done && ::GetLastError() != ERROR_IO_PENDING) return false;
    // A finished operation signals the event too, so both cases are handled by the wait.
    pending_ = true;
    return true;
  }

  Handle pipe_;
  Handle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  char buffer_[65536];
};

// Environment names are compared without regard to case on Windows.
struct NameLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};

// The parent's environment with the entries of options.env added or replaced, as a sorted block.
std::wstring EnvironmentBlock(const ProcessOptions& options) {
  std::map<std::wstring, std::wstring, NameLess> merged;
  wchar_t* strings = ::GetEnvironmentStringsW();
  std::vector<std::wstring> drive_entries;  // "=C:=C:\dir" entries keep their place in front
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    std::wstring text(entry);
    if (text.front() == L'=') {
      drive_entries.push_back(text);
      continue;
    }
    const std::size_t eq = text.find(L'=');
    merged[text.substr(0, eq)] = eq == std::wstring::npos ? L"" : text.substr(eq + 1);
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  for (const auto& [key, value] : options.env) {
    merged.erase(windows::Widen(key));
    merged[windows::Widen(key)] = windows::Widen(value);
  }
  std::wstring block;
  for (const std::wstring& entry : drive_entries) block.append(entry).push_back(L'\0');
  for (const auto& [key, value] : merged)
    block.append(key).append(L"=").append(value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Ends the child when the run stops early, so nothing is left running.
class Child {
 public:
  explicit Child(HANDLE process) : process_(process) {}
  ~Child() {
    if (process_.valid() && !waited_) {
      ::TerminateProcess(process_.get(), 1);
      ::WaitForSingleObject(process_.get(), INFINITE);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Result<int> Wait() {
    if (::WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0)
      return Fail(windows::LastError());
    waited_ = true;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return Fail(windows::LastError());
    return static_cast<int>(code);
  }

 private:
  Handle process_;
  bool waited_ = false;
};

}  // namespace

Result<ProcessResult> RunProcess(const ProcessOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) return Fail("no program to run");
  Stream in, out, err;
  Handle child_in, child_out, child_err;
  if ((!options.pass_stdin && !in.Create(true, child_in)) || !out.Create(false, child_out) ||
      (!options.pass_stderr && !err.Create(false, child_err))) {
    return Fail(windows::LastError());
  }
  // The child gets an inheritable copy of our own handle.
  auto pass = [](DWORD which, Handle& child_end) {
    HANDLE ours = ::GetStdHandle(which);
    HANDLE copy = nullptr;
    if (ours != nullptr && ours != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
      child_end.Reset(copy);
    }
  };
  if (options.pass_stderr) pass(STD_ERROR_HANDLE, child_err);
  if (options.pass_stdin) pass(STD_INPUT_HANDLE, child_in);

  // Only the three standard handles go to the child, even while other threads start processes.
  HANDLE inherited[3] = {};
  DWORD inherited_count = 0;
  for (const Handle* handle : {&child_in, &child_out, &child_err}) {
    if (handle->valid()) inherited[inherited_count++] = handle->get();
  }
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &list_size))
    return Fail(windows::LastError());
  struct ListCleanup {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListCleanup() { ::DeleteProcThreadAttributeList(list); }
  } list_cleanup{attributes};
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   inherited_count * sizeof(HANDLE), nullptr, nullptr)) {
    return Fail(windows::LastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_in.valid() ? child_in.get() : nullptr;
  startup.StartupInfo.hStdOutput = child_out.get();
  startup.StartupInfo.hStdError = child_err.valid() ? child_err.get() : nullptr;
  startup.lpAttributeList = attributes;

  std::wstring command_line = windows::Widen(WindowsCommandLine(options.argv));
  std::wstring environment = EnvironmentBlock(options);
  PROCESS_INFORMATION info{};
  // CreateProcessW looks the program up (adding ".exe") in the program's folder, the current
  // folder, the system folders and PATH.
  // A child that reads our console must share it; otherwise it gets none.
  const DWORD console = options.pass_stdin ? 0 : CREATE_NO_WINDOW;
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | console,
                        environment.data(), nullptr, &startup.StartupInfo, &info)) {
    return Fail(Error("cannot run " + options.argv.front(), windows::LastError()));
  }
  ::CloseHandle(info.hThread);
  Child child(info.hProcess);
  child_in.Close();
  child_out.Close();
  child_err.Close();

  ProcessResult result;
  std::size_t written = 0;
  if (options.stdin_data.empty()) in.Close();
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (out.open() || err.open()) {
    // Start whatever is not running yet; a stream that has ended is closed.
    if (in.open() && !in.pending() &&
        !in.StartWrite(options.stdin_data.data() + written, options.stdin_data.size() - written)) {
      in.Close();
    }
    if (out.open() && !out.pending() && !out.StartRead()) out.Close();
    if (err.open() && !err.pending() && !err.StartRead()) err.Close();

    Stream* streams[3];
    HANDLE events[3];
    DWORD count = 0;
    for (Stream* stream : {&in, &out, &err}) {
      if (stream->open() && stream->pending()) {
        streams[count] = stream;
        events[count++] = stream->event();
      }
    }
    if (count == 0) break;
    DWORD wait_ms = INFINITE;
    if (options.timeout.count() > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Fail(options.argv.front() + " timed out");
      wait_ms = static_cast<DWORD>(left.count());
    }
    const DWORD ready = ::WaitForMultipleObjects(count, events, FALSE, wait_ms);
    if (ready == WAIT_TIMEOUT) return Fail(options.argv.front() + " timed out");
    if (ready >= WAIT_OBJECT_0 + count) return Fail(windows::LastError());
    Stream& stream = *streams[ready - WAIT_OBJECT_0];
    DWORD bytes = 0;
    const bool ok = stream.Finish(bytes);
    if (&stream == &in) {
      written += bytes;
      if (!ok || written == options.stdin_data.size()) in.Close();
      continue;
    }
    if (!ok) {
      stream.Close();
      continue;
    }
    std::string& sink = &stream == &out ? result.out : result.err;
    if (sink.size() + bytes > options.max_output)
      return Fail(options.argv.front() + " wrote more output than allowed", EFBIG);
    sink.append(stream.data(), bytes);
  }
  in.Close();
  auto code = child.Wait();
  if (!code) return Fail(code.error());
  result.exit_code = *code;
  return result;
}

}  // namespace platform::sys
