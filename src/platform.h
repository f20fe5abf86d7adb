// Console and file I/O (output with its log copy, line input, the input poll), clock and sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "types.h"

// ---- console ----

// The transcript file "vorkin.log", or null when logging is off.
extern FILE* g_log;
// Standard input is not an interactive terminal (Linux) or not a console (Windows).
extern bool g_inputIsPipe;

constexpr const char* LOG_FILE_NAME = "vorkin.log";

enum { PROTOCOL_CONSOLE = 0, PROTOCOL_XBOARD = 1, PROTOCOL_UCI = 2 };
// The dialect the console speaks. Kept here, below everything that prints, so that Report can
// follow it.
inline int g_protocol = PROTOCOL_CONSOLE;

// printf-like: writes to standard output and, when the log is open, the same text to the log.
// Text that comes from data must be passed through "%s", never as the format.
void Out(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A message to the user on a line of its own; under UCI as an "info string" so that an
// interface does not take it for garbage.
void Report(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Out to standard output only, for progress lines that must not fill the log.
void OutScreen(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Bold on / off on standard output only (never logged).
void Highlight(bool on);

// Prepares the console once at start-up: pipe detection, unbuffered output. On Windows input
// from a pipe also starts the engine speaking UCI.
void InitInput();

// True when a line can be read without waiting. Never blocks. On Linux, ends the process with
// status 1 when standard output reports an exceptional condition.
bool InputAvailable();

// Reads one line of at most size - 1 characters into buf (the rest of a longer line is the next
// line), copies it as read to the log, and removes the line end: a final newline and a CR
// before it or before the end of input. Returns the number of characters left in buf, NULs
// counted (size - 1 when the line filled it), or -1 when standard input has ended and nothing
// was read; buf then holds the empty text.
int ReadInput(char* buf, int size);

void SleepMs(int ms);

// ---- what each system supplies to the console functions above ----

// The browser build (a Web Worker fed by the page) replaces the console of the other systems:
// platform_web.cpp holds its side of every console function.
#if defined(__EMSCRIPTEN__)
#define VORKIN_WEB 1
#else
#define VORKIN_WEB 0
#endif

// Standard input as ReadInput reads it: up to maxChars characters into buf, through the first
// newline, waiting for them as a blocking read does (as ReadLine below); one character, EOF at
// the end; and that character put back.
int ReadStdin(char* buf, int maxChars);
int GetStdin();
void UngetStdin(int c);

// ---- lines of a file ----

// Reads one line of at most maxChars characters into buf (maxChars + 1 bytes), newline kept,
// as fgets does; the rest of a longer line is the next line. Returns the number of characters
// stored, NULs counted, or 0 at the end of the file.
int ReadLine(FILE* file, char* buf, int maxChars);
// Reads and drops the file's characters up to and including the next newline.
void SkipLine(FILE* file);

// Puts the file at from in the place of the file at to, in one step: a reader finds the old
// file or the new one, never neither. Where files have permission bits, the new one takes the
// old one's. False when it cannot be done; the file at to is then as it was.
bool MoveFileOver(const char* from, const char* to);

// Where a write to path lands when path is a symbolic link. LINK_NONE: path is no link (always,
// where the system has none); LINK_RESOLVED: target holds the file it names; LINK_DANGLING: it
// names nothing that can be resolved.
enum LinkState { LINK_NONE, LINK_RESOLVED, LINK_DANGLING };
LinkState ResolveLink(const char* path, std::string& target);

// A new file open for binary writing, named base followed by a suffix that makes the name one
// no file has (it is created exclusively), with the permissions fopen would give it. The name
// goes to name (base plus 7 characters, at most nameSize - 1 in all). Null, with errno set,
// when no such file can be created.
FILE* CreateUniqueFile(const char* base, char* name, int nameSize);

// ---- memory ----

// A zeroed block of at least bytes bytes that starts on a cache line, for a table probed at
// random: on large pages where the system grants them, so that its probes rarely miss the
// address-translation cache, else on ordinary ones. Null when the memory is not there. Give it
// back with FreeLargePages and the same size.
void* AllocateLargePages(size_t bytes);
void FreeLargePages(void* block, size_t bytes);

// How many moves ahead of the one being searched the move picker selects, so that their
// children's table slots are fetched meanwhile. On x86 several fetches in flight hide the
// memory's latency better than one. ARM keeps one: it is measured under an emulator, which
// models no memory latency, and there every selection made in vain costs.
constexpr int TABLE_FETCHES_AHEAD = TARGET_X86 ? 3 : 1;

// Whether a node hands out its hash move before it works out its captures' exchanges, which
// then wait for a second move. On 32-bit x86 the extra call of the exchange evaluation made the
// linker's optimiser inline less of that evaluation's slider lookups everywhere, which cost
// more than the exchanges spared; the other targets keep the eager scoring.
constexpr bool LAZY_EXCHANGE_SCORES = TARGET_X86_64;

// Whether a node without a hash move asks for its captures' child slots while it scores its
// moves (ScoreNodeMoves). Only x86-64 is measured to gain; on 32-bit targets the 64-bit keys
// cost more to work out, and ARM is measured under an emulator, which models no memory latency.
constexpr bool FETCH_CAPTURE_SLOTS = TARGET_X86_64;

// Whether quiescence generates its quiet checks only once its move loop reaches them (most of
// its nodes cut off or stand pat before): x86-64 ran faster so, i386 slower, with the loop's
// extra state on its few registers; ARM is unmeasured.
constexpr bool LAZY_QUIESCENCE_CHECKS = TARGET_X86_64;

// ---- time and numbers shared by every target ----

// The machine's physical memory in bytes, or 0 when it cannot be told.
uint64_t PhysicalMemoryBytes();
// The memory that new allocations can have now without the system running short (Linux: its
// MemAvailable estimate; Windows: the physical memory available), in bytes; 0 when it cannot
// be told.
uint64_t AvailableMemoryBytes();

// Milliseconds of a monotonic real-time clock from an arbitrary origin.
int64_t NowMs();

// The floating-point type the strength limiter's speed is worked out in: Windows has always
// computed it in single precision.
#ifdef _WIN32
using TargetReal = float;
#else
using TargetReal = double;
#endif

// Converts a derived floating-point figure to an integer the way the target always has:
// Windows rounds to the nearest integer, Linux truncates toward zero. Out-of-range values
// saturate.
int TargetToInt(double x);
