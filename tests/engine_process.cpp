/*
 * Runs an engine as a child process in a temporary directory of its own and talks to it as a user
 * would, by typed input and printed output. Start launches it, SendRaw feeds its input, and Pump
 * moves its output from the pipes into m_out and m_err. The reading methods hand out m_out piece
 * by piece, with m_consumed marking how far callers have got. Their logic is common to both
 * platforms and rests on a Windows and a POSIX version of Start, Pump, SendRaw and CheckExit. One
 * object can run several engines in turn, but a new run begins only after WaitExit has seen the
 * last one end.
 */
#include "engine_process.h"

#ifdef _WIN32
#include <windows.h>  // NOMINMAX and WIN32_LEAN_AND_MEAN come from the build
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Time left, never negative. Fractions are cut off, so less than a millisecond counts as 0, which
// callers take as expired.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

// Binary mode keeps the bytes as given; text mode on Windows would turn each LF into CR LF.
void EngineProcess::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream file(PathOf(name), std::ios::binary);
  file << content;
}

// A file that cannot be opened gives nullopt, while an empty one gives an empty string.
std::optional<std::string> EngineProcess::ReadFile(const std::string& name) const {
  std::ifstream file(PathOf(name), std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  // Copying an empty file sets the fail bit on text, not on file, so the check below still lets it
  // through.
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

void EngineProcess::MakeDir(const std::string& name) const {
  std::error_code ignored;
  std::filesystem::create_directories(PathOf(name), ignored);
}

// Returns the unread output up to and including text, and leaves the rest for the next call. With
// "abc): x" unread and "): " wanted, at is 3 and end is 6, so "abc): " is returned and "x" stays.
// On failure m_consumed does not move.
std::optional<std::string> EngineProcess::ReadUntil(const std::string& text, int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t at = m_out.find(text, m_consumed);
    if (at != std::string::npos) {
      size_t end = at + text.size();
      std::string got = m_out.substr(m_consumed, end - m_consumed);
      m_consumed = end;
      return got;
    }
    int left = RemainingMs(deadline);
    if (left == 0 || !Pump(left, true)) {
      // The text may have arrived with the end of the output.
      at = m_out.find(text, m_consumed);
      // If the text is there after all, the next turn of the loop finds it again and takes it.
      if (at == std::string::npos) return std::nullopt;
    }
  }
}

std::optional<std::string> EngineProcess::ReadUntilPrompt(int timeoutMs) {
  // Anchored at the end, because got always stops right after a "): ".
  static const std::regex prompt("(White|Black)\\([0-9]+\\): $");
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string got;
  for (;;) {
    // Ordinary output may contain "): " too, so pieces are joined until they end in a prompt. For
    // "(e4): White(12): " the first piece "(e4): " does not match, but the second completes it.
    // The pieces share one deadline.
    auto piece = ReadUntil("): ", RemainingMs(deadline));
    if (!piece) return std::nullopt;
    got += *piece;
    if (std::regex_search(got, prompt)) return got;
  }
}

// Failures come back as text in angle brackets, so they show up in whatever the test compares or
// prints.
std::string EngineProcess::Ask(const std::string& line) {
  if (!Send(line)) return "<engine no longer reads its input>";
  auto reply = ReadUntilPrompt();
  return reply ? *reply : "<no prompt; output so far: " + m_out.substr(m_consumed) + ">";
}

// Returns the unread standard output and marks it as read. At the deadline it returns what has
// arrived by then.
std::string EngineProcess::ReadAll(int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Until both outputs end: standard error may still hold the last words of a sanitizer.
  while (OutputsOpen() && RemainingMs(deadline) > 0) Pump(RemainingMs(deadline), true);
  std::string rest = m_out.substr(m_consumed);
  m_consumed = m_out.size();
  return rest;
}

// Uses the engine already started, or starts one if there is none or the last has ended. Closing
// the input tells the engine that no more is coming; its output is then read to the end before its
// exit status is collected.
EngineProcess::Result EngineProcess::RunToEnd(const std::string& input) {
  if ((m_pid <= 0 || m_exited) && !Start()) return {"", -1};
  SendRaw(input);
  CloseInput();
  std::string output = ReadAll();
  return {output, WaitExit()};
}

// The order matters: on Windows CloseStreams also closes the process handle that Kill needs, and
// the directory is the engine's working directory, so it goes last.
EngineProcess::~EngineProcess() {
  Kill();
  CloseStreams();
  if (!m_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
}

// Forgets the previous run so that its output and status cannot leak into the next. The directory
// stays, so a later run sees the files of an earlier one.
void EngineProcess::BeginRun() {
  CloseStreams();
  m_pid = -1;
  m_exited = false;
  m_status = -1;
  m_out.clear();
  m_err.clear();
  m_consumed = 0;
#ifdef _WIN32
  m_heldCr[0] = m_heldCr[1] = false;
#endif
}

// Returns -1 if the engine is still running at the deadline or cannot be waited for; a timeout
// does not stop it.
int EngineProcess::WaitExit(int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The status is kept because on POSIX a child can be waited for successfully only once.
    if (m_exited) return m_status;
    State state = CheckExit();
    if (state == State::ENDED) return m_status;
    if (state == State::LOST) return -1;
    int left = RemainingMs(deadline);
    if (left == 0) return -1;
    // Keep reading so an engine blocked on a full pipe can finish.
    if (OutputsOpen())
      Pump(left < 10 ? left : 10, false);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

#ifdef _WIN32

namespace {

// The engine program is built beside the test program: a Windows process cannot use the build
// directory's host path, and a real Windows build is found the same way.
std::filesystem::path EnginePath() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
    if (n == 0) return VORKIN_BINARY;
    // A path that does not fit is cut and n equals the buffer size. So with 260 characters, a
    // result of 260 means try again with 520.
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path() / VORKIN_BINARY;
}

}  // namespace

EngineProcess::EngineProcess(const std::string& program) : m_program(program) {
  static unsigned made = 0;
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path dir =
        base / ("vorkin-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++made) + "-" + std::to_string(GetTickCount()));
    // False without an error means the name is already taken, so the next attempt uses a new
    // number. On a real error m_dir stays empty and Start refuses to run.
    if (std::filesystem::create_directory(dir, error)) {
      m_dir = dir.string();
      return;
    }
    if (error) return;
  }
}

void EngineProcess::Kill() {
  if (m_process != nullptr && !m_exited) {
    TerminateProcess(m_process, 1);
    // TerminateProcess returns before the process is gone, and the directory cannot be removed
    // while the process still uses it.
    WaitForSingleObject(m_process, DWORD(TIMEOUT_MS));
  }
}

// Null marks a closed handle for OutputsOpen, Pump and SendRaw, and makes a second close do
// nothing.
void EngineProcess::CloseHandleOf(void*& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

void EngineProcess::CloseStreams() {
  CloseHandleOf(m_in);
  CloseHandleOf(m_outPipe);
  CloseHandleOf(m_errPipe);
  CloseHandleOf(m_process);
}

bool EngineProcess::Start(bool terminalInput) {
  if ((m_process != nullptr && !m_exited) || m_dir.empty() || terminalInput) return false;
  BeginRun();
  // [0] is the reading end, [1] the writing end. Only the engine's ends are inherited. Large
  // buffers, so that a test's writes never wait for the engine to read them.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const DWORD PIPE_BUFFER = 1 << 20;
  HANDLE in[2] = {}, out[2] = {}, err[2] = {};
  // Handles not yet created are still null, so this works after a failure at any step.
  auto closeAll = [&] {
    for (HANDLE h : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (h != nullptr) CloseHandle(h);
  };
  // Our ends must not be inherited: an engine holding a copy of in[1] would never see the end of
  // its own input.
  if (!CreatePipe(&in[0], &in[1], &inherit, PIPE_BUFFER) ||
      !CreatePipe(&out[0], &out[1], &inherit, PIPE_BUFFER) ||
      !CreatePipe(&err[0], &err[1], &inherit, PIPE_BUFFER) ||
      !SetHandleInformation(in[1], HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0)) {
    closeAll();
    return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in[0];
  startup.hStdOutput = out[1];
  startup.hStdError = err[1];
  PROCESS_INFORMATION process = {};
  const std::wstring program =
      m_program.empty() ? EnginePath().wstring() : std::filesystem::path(m_program).wstring();
  // CreateProcessW may write to the command line, so it needs a modifiable string. The quotes keep
  // a path with spaces in one piece.
  std::wstring commandLine = L"\"" + program + L"\"";
  const std::wstring dir = std::filesystem::path(m_dir).wstring();
  // No console for the engine: its standard handles are the pipes and nothing else.
  BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, dir.c_str(), &startup, &process);
  // The engine has its own copies now. If ours of out[1] and err[1] stayed open, the outputs would
  // never appear closed and ReadAll would run to its deadline.
  CloseHandle(in[0]);
  CloseHandle(out[1]);
  CloseHandle(err[1]);
  if (!started) {
    CloseHandle(in[1]), CloseHandle(out[0]), CloseHandle(err[0]);
    return false;
  }
  CloseHandle(process.hThread);
  m_process = process.hProcess;
  m_pid = pid_t(process.dwProcessId);
  m_in = in[1];
  m_outPipe = out[0];
  m_errPipe = err[0];
  return true;
}

// Turns CR LF into LF, so tests see the same text on both platforms. A CR is held back until the
// next byte, which may come in a later call: "a\r" then "\nb" gives "a\nb", while "\r\r\n" gives
// "\r\n". Each output has its own held CR.
void EngineProcess::Append(bool out, const char* data, size_t size) {
  std::string& to = out ? m_out : m_err;
  bool& held = m_heldCr[out ? 0 : 1];
  for (size_t i = 0; i < size; ++i) {
    if (held) {
      held = false;
      if (data[i] != '\n') to += '\r';
    }
    if (data[i] == '\r')
      held = true;
    else
      to += data[i];
  }
}

bool EngineProcess::OutputsOpen() const { return m_outPipe != nullptr || m_errPipe != nullptr; }

// Returns false once standard output has ended, even if standard error is still open, and true
// otherwise, also on timeout. With returnOnData it returns as soon as standard output brings
// something; standard error alone does not end the wait. A timeout of 0 makes one pass.
bool EngineProcess::Pump(int timeoutMs, bool returnOnData) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!OutputsOpen()) return false;
    bool gotOutput = false;
    bool gotAny = false;
    for (int i = 0; i < 2; ++i) {
      void*& pipe = i == 0 ? m_outPipe : m_errPipe;
      if (pipe == nullptr) continue;
      // Anonymous pipes cannot be waited on: peek, and read only what is there.
      DWORD avail = 0;
      char buf[4096];
      DWORD got = 0;
      bool open = PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) != 0;
      if (open && avail == 0) continue;
      // Asking for no more than is there keeps the read from blocking.
      DWORD want = avail < sizeof buf ? avail : DWORD(sizeof buf);
      if (open) open = ::ReadFile(pipe, buf, want, &got, nullptr) && got > 0;
      if (!open) {
        // The engine has closed this output: a CR held back was its last byte.
        if (m_heldCr[i]) (i == 0 ? m_out : m_err) += '\r';
        m_heldCr[i] = false;
        CloseHandleOf(pipe);
        continue;
      }
      Append(i == 0, buf, got);
      gotAny = true;
      gotOutput = gotOutput || i == 0;
    }
    if (m_outPipe == nullptr) return false;
    if (gotOutput && returnOnData) return true;
    if (RemainingMs(deadline) == 0) return true;
    if (!gotAny) Sleep(1);
  }
}

bool EngineProcess::SendRaw(const std::string& bytes) {
  if (m_in == nullptr) return false;
  size_t sent = 0;
  while (sent < bytes.size()) {
    size_t left = bytes.size() - sent;
    // Small pieces, so output is drained between them: 10000 bytes go as 4096, 4096 and 1808.
    DWORD chunk = left < 4096 ? DWORD(left) : 4096;
    DWORD put = 0;
    if (!::WriteFile(m_in, bytes.data() + sent, chunk, &put, nullptr)) return false;
    sent += put;
    // Drain what the engine wrote meanwhile, so that it never blocks on a full output pipe.
    Pump(0, false);
  }
  return true;
}

void EngineProcess::CloseInput() { CloseHandleOf(m_in); }

EngineProcess::State EngineProcess::CheckExit() {
  if (m_process == nullptr) return State::LOST;
  if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) return State::RUNNING;
  DWORD code = 0;
  m_exited = true;
  // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
  m_status = GetExitCodeProcess(m_process, &code) ? int(code) : -1;
  return State::ENDED;
}
#else

EngineProcess::EngineProcess(const std::string& program) : m_program(program) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorkin-test-XXXXXX").string();
  // mkdtemp fills in the X's in place. If it fails, m_dir stays empty and Start returns false.
  if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
}

// Tries the change of user in a short-lived child, so the test process keeps its own identity.
// Only if that works does Start repeat it for the engine.
bool EngineProcess::RunAs(uid_t uid, gid_t gid) {
  pid_t pid = fork();
  // The user goes last: once the privileges are given up, the groups can no longer be changed.
  if (pid == 0) _exit(setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 ? 0 : 1);
  int status = -1;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  m_runAs = true;
  m_uid = uid;
  m_gid = gid;
  return true;
}

void EngineProcess::Kill() {
  // After the child has been waited for, its number may belong to another process, so it must not
  // be signalled.
  if (m_pid > 0 && !m_exited) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

void EngineProcess::CloseStreams() {
  CloseFd(m_in);
  CloseFd(m_outFd);
  CloseFd(m_errFd);
}

bool EngineProcess::Start(bool terminalInput) {
  if ((m_pid > 0 && !m_exited) || m_dir.empty()) return false;
  BeginRun();
  // A write to an engine that has already ended must fail, not kill the test binary.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (terminalInput) {
    // in[0] is the terminal the engine reads, in[1] the side the test types into.
    if (openpty(&in[1], &in[0], nullptr, nullptr, nullptr) != 0) return false;
    termios mode;
    if (tcgetattr(in[0], &mode) == 0) {
      // Echo would send the typed input back to in[1], which is written to but never read.
      mode.c_lflag &= ~tcflag_t(ECHO);
      tcsetattr(in[0], TCSANOW, &mode);
    }
    // openpty cannot set this flag itself. Without it the engine would inherit both ends of the
    // terminal.
    fcntl(in[0], F_SETFD, FD_CLOEXEC);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(in, O_CLOEXEC) != 0) {
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return false;
  }
#ifdef VORKIN_EMULATOR
  // Cross builds run the engine the way the tests themselves are run (qemu-user).
  const char* engine[] = {VORKIN_EMULATOR, VORKIN_BINARY, nullptr};
#else
  const char* engine[] = {VORKIN_BINARY, nullptr};
#endif
  const char* other[] = {m_program.c_str(), nullptr};
  const char** args = m_program.empty() ? engine : other;
  // Under another user the program is reached through a descriptor opened now: the user may
  // not see the build directory. Its number goes into the path argument before the fork.
  int programFd = -1;
  char programPath[32] = "";
  const char* withPath[3] = {};
  if (m_runAs) {
    const int last = args[1] != nullptr ? 1 : 0;  // after the emulator
    // Opened without O_CLOEXEC on purpose: an emulator opens the path only after exec, and the
    // descriptor must still exist then.
    programFd = open(args[last], O_RDONLY);
    if (programFd < 0) {
      close(in[0]), close(in[1]), close(out[0]), close(out[1]), close(err[0]), close(err[1]);
      return false;
    }
    std::snprintf(programPath, sizeof programPath, "/proc/self/fd/%d", programFd);
    // With descriptor 7 the arguments become the emulator and "/proc/self/fd/7", or just that path
    // without an emulator. The last element stays null to end the list.
    withPath[0] = last == 1 ? args[0] : programPath;
    withPath[1] = last == 1 ? programPath : nullptr;
    args = withPath;
  }
  char* const* argv = const_cast<char* const*>(args);
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // An ignored signal stays ignored across exec, so the default is restored for the engine.
    signal(SIGPIPE, SIG_DFL);
    // Done before the change of user, since mkdtemp makes a directory that only its owner may
    // enter. The exit code tells which step failed: 126 for this one, 125 for the user, 127 for
    // exec.
    if (chdir(m_dir.c_str()) != 0) _exit(126);
    if (m_runAs && (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0))
      _exit(125);
    execv(argv[0], argv);
    _exit(127);
  }
  if (programFd >= 0) close(programFd);
  // While a writing end stays open here, reading the engine's output would never reach its end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(in[1]), close(out[0]), close(err[0]);
    return false;
  }
  m_pid = pid;
  m_in = in[1];
  m_outFd = out[0];
  m_errFd = err[0];
  return true;
}

// -1 marks a closed descriptor. Closing the same number twice could hit an unrelated file that has
// since been given it.
void EngineProcess::CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Same contract as the Windows version: false once standard output has ended, true on timeout or,
// with returnOnData, on new standard output.
bool EngineProcess::Pump(int timeoutMs, bool returnOnData) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (m_outFd < 0 && m_errFd < 0) return false;
    pollfd fds[2];
    int n = 0;
    if (m_outFd >= 0) fds[n++] = {m_outFd, POLLIN, 0};
    if (m_errFd >= 0) fds[n++] = {m_errFd, POLLIN, 0};
    int ready = poll(fds, nfds_t(n), RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return m_outFd >= 0;
    bool gotOutput = false;
    for (int i = 0; i < n; ++i) {
      // A hang-up counts as well: the read below then returns what is left, or 0 at the end.
      if (fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // With one output closed the other moves to index 0, so the descriptor, not the index, tells
      // which it is.
      bool isOut = fds[i].fd == m_outFd;
      if (got <= 0) {
        CloseFd(isOut ? m_outFd : m_errFd);
        continue;
      }
      (isOut ? m_out : m_err).append(buf, size_t(got));
      gotOutput = gotOutput || isOut;
    }
    if (m_outFd < 0) return false;
    if (gotOutput && returnOnData) return true;
    if (RemainingMs(deadline) == 0) return true;
  }
}

bool EngineProcess::SendRaw(const std::string& bytes) {
  if (m_in < 0) return false;
  size_t sent = 0;
  // One deadline covers the whole text, so false can mean that part of it was sent.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
  while (sent < bytes.size()) {
    pollfd fds[3];
    int n = 0;
    fds[n++] = {m_in, POLLOUT, 0};
    if (m_outFd >= 0) fds[n++] = {m_outFd, POLLIN, 0};
    if (m_errFd >= 0) fds[n++] = {m_errFd, POLLIN, 0};
    int left = RemainingMs(deadline);
    if (left == 0) return false;
    int ready = poll(fds, nfds_t(n), left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // On a pipe this means that nobody holds the reading end any more.
    if (fds[0].revents & (POLLERR | POLLHUP)) return false;
    if (fds[0].revents & POLLOUT) {
      ssize_t put = write(m_in, bytes.data() + sent, bytes.size() - sent);
      if (put < 0 && errno != EINTR && errno != EAGAIN) return false;
      if (put > 0) sent += size_t(put);
    }
    // Drain what the engine wrote meanwhile; it may be blocked on a full output pipe.
    bool pending = false;
    for (int i = 1; i < n; ++i) pending = pending || fds[i].revents != 0;
    if (pending) Pump(0, false);
  }
  return true;
}

void EngineProcess::CloseInput() { CloseFd(m_in); }

bool EngineProcess::OutputsOpen() const { return m_outFd >= 0 || m_errFd >= 0; }

EngineProcess::State EngineProcess::CheckExit() {
  if (m_pid <= 0) return State::LOST;
  int status = 0;
  // WNOHANG makes this a poll: 0 means the engine is still running.
  pid_t done = waitpid(m_pid, &status, WNOHANG);
  if (done < 0) return errno == EINTR ? State::RUNNING : State::LOST;
  if (done != m_pid) return State::RUNNING;
  m_exited = true;
  if (WIFEXITED(status))
    m_status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    m_status = 128 + WTERMSIG(status);
  return State::ENDED;
}

#endif
