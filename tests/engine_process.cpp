#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

EngineProcess::EngineProcess() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorkin-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
}

EngineProcess::~EngineProcess() {
  if (m_pid > 0 && !m_exited) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  CloseFd(m_in);
  CloseFd(m_outFd);
  CloseFd(m_errFd);
  if (!m_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
}

void EngineProcess::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream file(PathOf(name), std::ios::binary);
  file << content;
}

std::optional<std::string> EngineProcess::ReadFile(const std::string& name) const {
  std::ifstream file(PathOf(name), std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

void EngineProcess::MakeDir(const std::string& name) const {
  std::error_code ignored;
  std::filesystem::create_directories(PathOf(name), ignored);
}

bool EngineProcess::Start(bool terminalInput) {
  if ((m_pid > 0 && !m_exited) || m_dir.empty()) return false;
  // A new run in the same directory starts a new transcript.
  CloseFd(m_in);
  CloseFd(m_outFd);
  CloseFd(m_errFd);
  m_pid = -1;
  m_exited = false;
  m_status = -1;
  m_out.clear();
  m_err.clear();
  m_consumed = 0;
  // A write to an engine that has already ended must fail, not kill the test binary.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (terminalInput) {
    // in[0] is the terminal the engine reads, in[1] the side the test types into.
    if (openpty(&in[1], &in[0], nullptr, nullptr, nullptr) != 0) return false;
    termios mode;
    if (tcgetattr(in[0], &mode) == 0) {
      mode.c_lflag &= ~tcflag_t(ECHO);
      tcsetattr(in[0], TCSANOW, &mode);
    }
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
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(m_dir.c_str()) != 0) _exit(126);
    execl(VORKIN_BINARY, VORKIN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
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

void EngineProcess::CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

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
      if (fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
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
      if (at == std::string::npos) return std::nullopt;
    }
  }
}

std::optional<std::string> EngineProcess::ReadUntilPrompt(int timeoutMs) {
  static const std::regex prompt("(White|Black)\\([0-9]+\\): $");
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string got;
  for (;;) {
    auto piece = ReadUntil("): ", RemainingMs(deadline));
    if (!piece) return std::nullopt;
    got += *piece;
    if (std::regex_search(got, prompt)) return got;
  }
}

std::string EngineProcess::Ask(const std::string& line) {
  if (!Send(line)) return "<engine no longer reads its input>";
  auto reply = ReadUntilPrompt();
  return reply ? *reply : "<no prompt; output so far: " + m_out.substr(m_consumed) + ">";
}

std::string EngineProcess::ReadAll(int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Until both outputs end: standard error may still hold the last words of a sanitizer.
  while ((m_outFd >= 0 || m_errFd >= 0) && RemainingMs(deadline) > 0)
    Pump(RemainingMs(deadline), true);
  std::string rest = m_out.substr(m_consumed);
  m_consumed = m_out.size();
  return rest;
}

int EngineProcess::WaitExit(int timeoutMs) {
  if (m_exited) return m_status;
  if (m_pid <= 0) return -1;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      m_exited = true;
      if (WIFEXITED(status))
        m_status = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        m_status = 128 + WTERMSIG(status);
      return m_status;
    }
    if (done < 0 && errno != EINTR) return -1;
    int left = RemainingMs(deadline);
    if (left == 0) return -1;
    // Keep reading so an engine blocked on a full pipe can finish.
    if (m_outFd >= 0 || m_errFd >= 0)
      Pump(left < 10 ? left : 10, false);
    else
      usleep(2000);
  }
}

EngineProcess::Result EngineProcess::RunToEnd(const std::string& input) {
  if ((m_pid <= 0 || m_exited) && !Start()) return {"", -1};
  SendRaw(input);
  CloseInput();
  std::string output = ReadAll();
  return {output, WaitExit()};
}
