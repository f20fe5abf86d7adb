// Console services (output with the log copy, line input, the non-blocking input poll,
// highlighting, sleeping) and the start-up configuration file.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- console ----

// The transcript file "vorkin.log", or null when logging is off.
extern FILE* g_log;
// Standard input is not an interactive terminal (Linux) or not a console (Windows).
extern bool g_inputIsPipe;

constexpr const char* LOG_FILE_NAME = "vorkin.log";

enum { PROTOCOL_CONSOLE = 0, PROTOCOL_XBOARD = 1, PROTOCOL_UCI = 2 };
// The dialect the console speaks. Kept here, below everything that prints, so that the table's
// size messages and the search's current-move lines can follow it.
inline int g_protocol = PROTOCOL_CONSOLE;

// printf-like: writes to standard output and, when the log is open, the same text to the log.
// Text that comes from data must be passed through "%s", never as the format.
void Out(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Bold on / off on standard output only (never logged).
void Highlight(bool on);

// Prepares the console once at start-up: pipe detection, unbuffered output.
void InitInput();

// True when a line can be read without waiting. Never blocks. On Linux, ends the process with
// status 1 when standard output reports an exceptional condition.
bool InputAvailable();

// Reads one line of at most size - 1 characters into buf (the rest of a longer line is the next
// line), copies it as read to the log, and removes a final newline. Returns the number of
// characters left in buf, NULs counted (size - 1 when the line filled it), or -1 when standard
// input has ended and nothing was read; buf then holds the empty text.
int ReadInput(char* buf, int size);

void SleepMs(int ms);

// ---- time and numbers shared by every target ----

// The machine's physical memory in bytes, or 0 when it cannot be told.
uint64_t PhysicalMemoryBytes();

// Milliseconds of a monotonic real-time clock from an arbitrary origin.
int64_t NowMs();

// Converts a derived floating-point figure to an integer the way the target always has:
// Windows rounds to the nearest integer, Linux truncates toward zero. Out-of-range values
// saturate.
int TargetToInt(double x);

// ---- numbers in text ----

// Optional sign and the leading decimal digits; anything else ends the number, and text that
// does not start with a number reads as 0. Values beyond the int range are clamped.
int ParseInt(const char* text);
// Optional sign, digits with an optional decimal point and fraction, optional exponent; the
// same leading-characters rule. No leading blanks, no "inf"/"nan"/hexadecimal forms.
double ParseDouble(const char* text);

// ---- words of a text line ----

// a and b are the same text but for the case of ASCII letters.
bool EqualIgnoringCase(const char* a, const char* b);

// Cuts text into words in place. The space is the only separator: runs of spaces count as one
// and leading ones are skipped, while a tab, a carriage return or a newline stays part of its
// word. Stores at most maxWords word starts, each word terminated, and returns their number;
// the text after the last stored word is left as it was.
int SplitWords(char* text, char** words, int maxWords);

// A line split into its words once, for the handlers that read them. Keeps its own copy of
// the line (at most MAX_CHARS characters), so the words stay valid while the line's buffer
// is reused. Large: keep instances static.
class Words {
public:
  static constexpr int MAX_CHARS = 4095;
  // Every word takes a character and a separator.
  static constexpr int MAX_WORDS = (MAX_CHARS + 1) / 2;

  Words() = default;
  explicit Words(const char* text) { Split(text); }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;

  void Split(const char* text);
  int Count() const { return m_count; }
  // The word with index i (0 = the first), or null when the line has no such word.
  const char* operator[](int i) const { return i >= 0 && i < m_count ? m_words[i] : nullptr; }
  // The line as given (cut to MAX_CHARS characters).
  const char* Text() const { return m_text; }
  // The line as given from word i on, spacing kept; "" when there is no such word.
  const char* From(int i) const {
    return i >= 0 && i < m_count ? m_text + (m_words[i] - m_cut) : m_text + m_length;
  }

private:
  char m_text[MAX_CHARS + 1] = {};
  char m_cut[MAX_CHARS + 1] = {};
  char* m_words[MAX_WORDS] = {};
  int m_count = 0;
  int m_length = 0;
};

// ---- configuration ----

constexpr const char* CONFIG_FILE_NAME = "Vorkin.ini";
constexpr int CONFIG_MAX_ENTRIES = 256;
constexpr int CONFIG_MAX_TEXT = 256;   // characters stored of a key or a value
constexpr int CONFIG_MAX_LINE = 512;   // characters read per line; longer lines continue

struct ConfigEntry {
  char m_key[CONFIG_MAX_TEXT + 1];
  char m_text[CONFIG_MAX_TEXT + 1];
};

struct Config {
  ConfigEntry m_entries[CONFIG_MAX_ENTRIES];
  int m_used;
};

extern Config g_config;

// Fills g_config from the file; a missing or unreadable file leaves it empty. Entries after the
// table is full are dropped (the first occurrence of a key wins anyway). No output.
void ReadConfig(const char* path = CONFIG_FILE_NAME);
int GetConfigInt(const char* key, int def);
double GetConfigDouble(const char* key, double def);
