// Runs the built engine (or another program) as a child process over pipes, in a fresh
// temporary working directory, so that protocol tests talk to the real binary and their files
// (Vorkin.ini, vorkin.log, position files) never meet.
//
//   EngineProcess e;
//   e.WriteFile("Vorkin.ini", "WriteLog 1\n");
//   ASSERT_TRUE(e.Start());
//   ASSERT_TRUE(e.ReadUntil("White(1): "));
//   e.Send("isready");
//   auto reply = e.ReadUntil("White(1): ");   // "readyok\nWhite(1): "
//
// Every wait has a timeout so a hung engine fails the test instead of stalling it. The child
// is killed when the object goes out of scope.
//
// On Windows the engine's input and output are anonymous pipes, as an interface there makes
// them, and the C library's CRLF line ends are read back as LF, so expected texts are the same
// on every target.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Whether an engine whose input is a pipe starts in the console state (prompt, replies to
// unknown lines). On Windows a pipe means an interface: the engine speaks UCI from the first
// line, and the console behaviour can only be reached from a console.
#ifdef _WIN32
constexpr bool PIPE_INPUT_STARTS_CONSOLE = false;
#else
constexpr bool PIPE_INPUT_STARTS_CONSOLE = true;
#endif
// For tests of the console state driven over a pipe (use inside a test or SetUp).
#define SKIP_UNLESS_PIPE_INPUT_STARTS_CONSOLE()                                             \
  if (!PIPE_INPUT_STARTS_CONSOLE)                                                           \
  GTEST_SKIP() << "input from a pipe starts the engine in UCI on this target, without the " \
                  "console prompt"

class EngineProcess {
public:
  // Generous: the timeouts only bound a failing test, and sanitizer builds are slow.
  static constexpr int TIMEOUT_MS = 20000;

  struct Result {
    std::string m_output;
    int m_status;  // as WaitExit
  };

  // The program is the built engine unless one is named (a path, run without arguments).
  EngineProcess() : EngineProcess(std::string()) {}
  explicit EngineProcess(const std::string& program);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // The working directory of the engine; exists from construction on.
  const std::string& Dir() const { return m_dir; }
  std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }
  void WriteFile(const std::string& name, const std::string& content) const;
  // The file's content, or nullopt when it cannot be read.
  std::optional<std::string> ReadFile(const std::string& name) const;
  void MakeDir(const std::string& name) const;

  // Starts the binary in Dir(). False if the process could not be started or is still
  // running. After it has ended, starts a new run in the same directory.
  // With terminalInput the engine's standard input is a pseudo-terminal (echo off) instead of
  // a pipe, as when a person runs it in a terminal; its output is still a pipe. Not available
  // on Windows (false).
  bool Start(bool terminalInput = false);
  pid_t Pid() const { return m_pid; }
#ifndef _WIN32
  // The runs that follow start the engine as this user and group, with no others, so that
  // file permissions bind it even when the tests run as root. The engine is executed from a
  // descriptor opened beforehand, so the user need not reach the build directory. False (and
  // nothing changes) when this process cannot take that user's identity.
  bool RunAs(uid_t uid, gid_t gid);
#endif

  // Sends the line followed by a newline. False when the engine no longer reads its input.
  bool Send(const std::string& line) { return SendRaw(line + "\n"); }
  // Sends the bytes as they are, reading the engine's output meanwhile so neither side blocks.
  bool SendRaw(const std::string& bytes);
  // Closes the engine's standard input: it sees the end of input.
  void CloseInput();

  // Waits until the output not yet consumed contains text; returns that output up to and
  // including text and consumes it. nullopt on timeout or when the engine ended first.
  std::optional<std::string> ReadUntil(const std::string& text, int timeoutMs = TIMEOUT_MS);
  // ReadUntil the next console prompt ("White(12): ", "Black(3): ").
  std::optional<std::string> ReadUntilPrompt(int timeoutMs = TIMEOUT_MS);
  // Sends the line and returns its reply up to and including the next console prompt, or a
  // text naming the failure (so a comparison with the expected reply shows it).
  std::string Ask(const std::string& line);
  // Reads until the engine closes its output; returns everything not yet consumed.
  std::string ReadAll(int timeoutMs = TIMEOUT_MS);
  // The whole transcript read so far, consumed or not (for failure messages).
  const std::string& Output() const { return m_out; }
  // What the engine wrote to standard error (it should write nothing).
  const std::string& Errors() const { return m_err; }

  // Exit status once the engine has ended: its exit code, 128 + signal number when killed
  // by a signal, or -1 when it is still running after the timeout.
  int WaitExit(int timeoutMs = TIMEOUT_MS);

  // Start (when not running), send the bytes, close the input, read to the end and wait.
  Result RunToEnd(const std::string& input);

private:
  enum class State { RUNNING, ENDED, LOST };

  // Reads whatever the engine writes within timeoutMs (stops early once data arrived when
  // returnOnData). False when the output has reached its end.
  bool Pump(int timeoutMs, bool returnOnData);
  // Either output (standard output or error) has not reached its end yet.
  bool OutputsOpen() const;
  // Closes the pipes and forgets the last run: a new run starts a new transcript.
  void BeginRun();
  void CloseStreams();
  // Whether the engine still runs; ENDED sets m_exited and m_status, LOST means there
  // is no process to wait for.
  State CheckExit();
  // Ends an engine still running, and waits for it.
  void Kill();

  std::string m_program;
  std::string m_dir;
  pid_t m_pid = -1;
#ifdef _WIN32
  void CloseHandleOf(void*& handle);
  // Appends what was read from standard output (out) or error, CRLF turned into LF.
  void Append(bool out, const char* data, size_t size);

  // Handles, as void* so that this header needs no <windows.h>.
  void* m_process = nullptr;
  void* m_in = nullptr;
  void* m_outPipe = nullptr;
  void* m_errPipe = nullptr;
  bool m_heldCr[2] = {false, false};  // a read ended in CR; its LF may start the next one
#else
  void CloseFd(int& fd);

  int m_in = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  bool m_runAs = false;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
#endif
  int m_status = -1;
  bool m_exited = false;
  std::string m_out;
  std::string m_err;
  size_t m_consumed = 0;
};
