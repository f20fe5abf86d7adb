// The Linux and Windows forms side by side; under wine, Linux's own poll for its pipes.
#include "platform.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

FILE* g_log = nullptr;
bool g_inputIsPipe = false;

namespace {

void Write(FILE* log, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  vfprintf(stdout, format, copy);
  va_end(copy);
  // Before InitInput standard output may still be buffered; the banner must not wait.
  fflush(stdout);
  if (log != nullptr) {
    vfprintf(log, format, args);
    fflush(log);
  }
}

}  // namespace

void Out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(g_log, format, args);
  va_end(args);
}

void OutScreen(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(nullptr, format, args);
  va_end(args);
}

void Report(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Out("%s%s\n", g_protocol == PROTOCOL_UCI ? "info string " : "", text);
}

int ReadLine(FILE* file, char* buf, int maxChars) {
  // Character by character, so that the count tells a NUL read from the end of the text.
  int n = 0;
  while (n < maxChars) {
    int c = getc(file);
    if (c == EOF) break;
    buf[n++] = char(c);
    if (c == '\n') break;
  }
  buf[n] = 0;
  return n;
}

void SkipLine(FILE* file) {
  int c;
  do c = getc(file);
  while (c != EOF && c != '\n');
}

FILE* CreateUniqueFile(const char* base, char* name, int nameSize) {
  if (nameSize < 1 || std::snprintf(name, size_t(nameSize), "%s.XXXXXX", base) >= nameSize) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  const int fd = mkstemp(name);
  if (fd < 0) return nullptr;
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
  FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
#else
  // mkstemp makes the file private; it gets what fopen would have given it.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
#endif
  if (file == nullptr) std::remove(name);
  return file;
}

int ReadInput(char* buf, int size) {
  if (size < 2) {
    if (size == 1) buf[0] = 0;
    return 0;
  }
  // The log gets the bytes as read, NULs included, and the line-end tests look at the real
  // last bytes.
  const int n = ReadStdin(buf, size - 1);
  if (n == 0) return -1;
  bool newline = buf[n - 1] == '\n';
  // Short of a newline, only the end of input ends the line here.
  bool ended = newline || n < size - 1;
  int kept = newline ? n - 1 : n;
  if (!ended && buf[n - 1] == '\r') {
    // The buffer filled up on the CR of a CR-LF: its LF still ends this line, not the next.
    const int next = GetStdin();
    newline = next == '\n';
    ended = newline || next == EOF;
    if (!ended) UngetStdin(next);
  }
  // Interfaces on Windows end lines with CR-LF; the CR is never part of a command.
  if (ended && kept > 0 && buf[kept - 1] == '\r') --kept;
  if (g_log != nullptr) {
    // A CR-LF end is logged as a newline, so that a text-mode log does not double the CR.
    fwrite(buf, 1, size_t(newline ? kept : n), g_log);
    if (newline) fputc('\n', g_log);
    fflush(g_log);
  }
  buf[kept] = 0;
  return kept;
}

#if !VORKIN_WEB
int ReadStdin(char* buf, int maxChars) { return ReadLine(stdin, buf, maxChars); }
int GetStdin() { return getc(stdin); }
void UngetStdin(int c) { ungetc(c, stdin); }
#endif

#ifdef _WIN32

static HANDLE s_stdin = nullptr;

// Unread characters already in the C library's buffer of stdin; the handle knows nothing of them.
static bool StdinHasBufferedChars() {
#if defined(_UCRT)
  char** base = nullptr;
  char** ptr = nullptr;
  int* count = nullptr;
  if (_get_stream_buffer_pointers(stdin, &base, &ptr, &count) != 0 || count == nullptr)
    return false;
  return *count > 0;
#else
  return stdin->_cnt > 0;
#endif
}

// Under wine on a Linux host, a pipe made by a Linux process (a shell, an interface run
// natively) reaches the program as a host pipe: PeekNamedPipe fails on it with
// ERROR_NOT_SUPPORTED whether or not data is waiting, and no Windows call can tell. Taking the
// failure for "input waiting" would make every poll a blocking read. The program is a Linux
// process there, and its descriptor 0 is that pipe, so the host's own poll answers instead.
static bool s_hostPoll = false;

#if defined(__x86_64__) && defined(__GNUC__)
static bool OnWineLinuxHost() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return false;
  using HostVersion = void(__cdecl*)(const char** sysname, const char** release);
  FARPROC proc = GetProcAddress(ntdll, "wine_get_host_version");
  if (proc == nullptr) return false;
  const char* sysname = nullptr;
  const char* release = nullptr;
  reinterpret_cast<HostVersion>(reinterpret_cast<void (*)()>(proc))(&sysname, &release);
  return sysname != nullptr && strcmp(sysname, "Linux") == 0;
}

// poll(2) with a zero timeout on the host's descriptor 0. True when it is readable, at its
// end, or the call fails: the read that follows then finds out without waiting for long.
static bool HostStdinReady() {
  struct {
    int fd;
    short events;
    short revents;
  } entry = {0, 1 /* POLLIN */, 0};
  long result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "0"(7L /* x86-64 Linux poll */), "D"(&entry), "S"(1L), "d"(0L)
                   : "rcx", "r11", "memory");
  return result != 0;
}
#else
static bool OnWineLinuxHost() { return false; }
static bool HostStdinReady() { return true; }
#endif

void Highlight(bool on) {
  fflush(stdout);  // text written so far keeps the attribute it was written with
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), on ? 15 : 7);
}

// In text mode a Ctrl-Z byte (0x1A) anywhere in the input would end it; ReadInput takes the
// line ends itself, CR-LF included.
static void ReadStdinAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

// An interrupt ends a Windows program (under wine, the host's SIGINT too). The C library's
// handler covers the signal, the console's the Ctrl-C event itself.
static void IgnoreInterrupt() {
  signal(SIGINT, SIG_IGN);
  SetConsoleCtrlHandler(nullptr, TRUE);
}

void InitInput() {
  s_stdin = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  g_inputIsPipe = !GetConsoleMode(s_stdin, &mode);
  s_hostPoll = g_inputIsPipe && GetFileType(s_stdin) == FILE_TYPE_PIPE && OnWineLinuxHost();
  // Interfaces on Windows start the engine through a pipe and speak UCI from the first line.
  if (g_inputIsPipe) g_protocol = PROTOCOL_UCI;
  // xboard sends SIGINT before each of the opponent's moves to an engine that does not ask
  // it not to; as on Linux, an engine whose input is no console ignores it.
  if (g_inputIsPipe) IgnoreInterrupt();
  ReadStdinAsBytes();
  fflush(stdout);
  setbuf(stdout, nullptr);
}

bool InputAvailable() {
  if (StdinHasBufferedChars()) return true;
  if (g_inputIsPipe) {
    DWORD avail = 0;
    if (PeekNamedPipe(s_stdin, nullptr, 0, nullptr, &avail, nullptr)) return avail > 0;
    // The writer has gone (the read sees the end) or the input is a file (reads never wait).
    if (s_hostPoll && GetLastError() != ERROR_BROKEN_PIPE) return HostStdinReady();
    return true;
  }
  return _kbhit() != 0;
}

void SleepMs(int ms) { Sleep(DWORD(ms < 0 ? 0 : ms)); }

bool MoveFileOver(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

LinkState ResolveLink(const char*, std::string&) { return LINK_NONE; }

#else

#if !VORKIN_WEB
void Highlight(bool on) {
  if (g_inputIsPipe) return;
  fputs(on ? "\33[1m" : "\33[m", stdout);
  fflush(stdout);
}

void InitInput() {
  Out("init input...\n");
  g_inputIsPipe = !isatty(0);
  // An interface that sends SIGINT to its process group must not kill the engine.
  if (g_inputIsPipe) signal(SIGINT, SIG_IGN);
  fflush(stdout);
  setbuf(stdout, nullptr);
  // Unbuffered, so select() on descriptor 0 sees every line the stream has not consumed yet.
  setbuf(stdin, nullptr);
}

bool InputAvailable() {
  fd_set readSet;
  fd_set exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&exceptSet);
  FD_SET(0, &readSet);
  FD_SET(1, &exceptSet);
  timeval timeout{0, 0};
  if (select(2, &readSet, nullptr, &exceptSet, &timeout) <= 0) return false;
  if (FD_ISSET(0, &readSet)) return true;
  if (FD_ISSET(1, &exceptSet)) exit(1);
  return false;
}

void SleepMs(int ms) {
  if (ms > 0) usleep(useconds_t(ms) * 1000);
}
#endif

bool MoveFileOver(const char* from, const char* to) {
  struct stat old;
  if (stat(to, &old) == 0) chmod(from, old.st_mode & 07777);
  return std::rename(from, to) == 0;
}

LinkState ResolveLink(const char* path, std::string& target) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return LINK_NONE;
  char* real = realpath(path, nullptr);
  if (real == nullptr) return LINK_DANGLING;
  target = real;
  std::free(real);
  return LINK_RESOLVED;
}

#endif

// ---- memory ----

#if !defined(_WIN32)
namespace {

// No table entry may straddle two cache lines, and malloc promises less (8 bytes on ARM).
constexpr size_t CACHE_LINE = 64;

void* ZeroedLineBlock(size_t bytes) {
  if (bytes > SIZE_MAX - CACHE_LINE) return nullptr;
  // aligned_alloc wants a whole number of lines, and at least one.
  const size_t length =
      bytes == 0 ? CACHE_LINE : (bytes + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
  void* p = std::aligned_alloc(CACHE_LINE, length);
  if (p != nullptr) std::memset(p, 0, length);
  return p;
}

}  // namespace
#endif

#if defined(_WIN32)

namespace {

// Large pages need the account's right to lock memory, which its token carries switched off:
// it is switched on once, and a refusal stands for the rest of the run.
bool MayLockMemory() {
  static const bool granted = [] {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
      return false;
    TOKEN_PRIVILEGES privilege{};
    privilege.PrivilegeCount = 1;
    privilege.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The adjustment succeeds without the right, and only the last error tells.
    const bool ok =
        LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privilege.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &privilege, 0, nullptr, nullptr) &&
        GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
  }();
  return granted;
}

}  // namespace

// VirtualAlloc's memory is zeroed and starts on a page, large or not, so one release serves
// both kinds.
void* AllocateLargePages(size_t bytes) {
  if (bytes == 0) bytes = 1;
  const size_t large = GetLargePageMinimum();
  if (large != 0 && bytes >= large && bytes <= SIZE_MAX - large && MayLockMemory()) {
    const size_t length = (bytes + large - 1) / large * large;
    void* p =
        VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (p != nullptr) return p;
  }
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLargePages(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

#elif defined(__linux__)

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

// A block of HUGE_PAGE bytes or more is mapped straight from the kernel, whose fresh pages are
// zero already: clearing a table again would be work for nothing at every resize. Smaller ones
// are not worth a page of their own. The length tells how a block was had; 0 for an allocated
// one.
size_t MappedLength(size_t bytes) {
  if (bytes < HUGE_PAGE || bytes > SIZE_MAX - 2 * HUGE_PAGE) return 0;
  return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

}  // namespace

// The mapping is one huge page longer than the block so that the block can start on one; the
// ends around it go back at once. The kernel here gives huge pages only where asked.
void* AllocateLargePages(size_t bytes) {
  const size_t length = MappedLength(bytes);
  if (length == 0) return bytes < HUGE_PAGE ? ZeroedLineBlock(bytes) : nullptr;
  const size_t span = length + HUGE_PAGE;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* const first = static_cast<char*>(raw);
  const size_t head = (HUGE_PAGE - uintptr_t(first) % HUGE_PAGE) % HUGE_PAGE;
  char* const block = first + head;
  if (head != 0) munmap(first, head);
  if (span - head > length) munmap(block + length, span - head - length);
  madvise(block, length, MADV_HUGEPAGE);
  // The pages are faulted in now rather than during the first search, which would pay for
  // them; older kernels refuse the request and get them written instead.
#if defined(MADV_POPULATE_WRITE)
  if (madvise(block, length, MADV_POPULATE_WRITE) != 0) std::memset(block, 0, bytes);
#else
  std::memset(block, 0, bytes);
#endif
  return block;
}

void FreeLargePages(void* block, size_t bytes) {
  if (block == nullptr) return;
  const size_t length = MappedLength(bytes);
  if (length != 0)
    munmap(block, length);
  else
    std::free(block);
}

#else

void* AllocateLargePages(size_t bytes) { return ZeroedLineBlock(bytes); }
void FreeLargePages(void* block, size_t) { std::free(block); }

#endif

#if defined(_WIN32)
namespace {

// The system's memory figures, or null when they cannot be had.
const MEMORYSTATUSEX* MemoryStatus() {
  static MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? &status : nullptr;
}

}  // namespace
#elif defined(__linux__)
namespace {

// The "MemAvailable:" line of /proc/meminfo, in bytes; 0 without one (kernels before 3.14).
uint64_t MemAvailableBytes() {
  FILE* file = fopen("/proc/meminfo", "r");
  if (file == nullptr) return 0;
  char line[256];
  unsigned long long kb = 0;
  bool found = false;
  while (!found && fgets(line, sizeof line, file) != nullptr)
    found = sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
  fclose(file);
  return found && kb <= UINT64_MAX / 1024 ? uint64_t(kb) * 1024 : 0;
}

}  // namespace
#endif

uint64_t PhysicalMemoryBytes() {
#ifdef _WIN32
  const MEMORYSTATUSEX* status = MemoryStatus();
  return status != nullptr ? uint64_t(status->ullTotalPhys) : 0;
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
#else
  return 0;
#endif
}

uint64_t AvailableMemoryBytes() {
#ifdef _WIN32
  const MEMORYSTATUSEX* status = MemoryStatus();
  return status != nullptr ? uint64_t(status->ullAvailPhys) : 0;
#elif defined(__linux__)
  return MemAvailableBytes();
#else
  return 0;
#endif
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int TargetToInt(double x) {
#ifdef _WIN32
  x = std::round(x);
#endif
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return int(x);
}
