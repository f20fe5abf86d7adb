// Numbers read by hand, so that nothing else strtod takes (blanks, "inf", hex) gets through.
#include "text.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

// The sign is applied before clamping, and the 0 read from text without digits is clamped as well:
// with lo = 1, "abc" gives 1.
int ParseInt(const char* text, int lo, int hi) {
  // Past this the value is beyond every int bound, and the sum can no longer overflow.
  constexpr long long SATURATED = 1LL << 32;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > SATURATED) value = SATURATED;
  }
  if (negative) value = -value;
  if (value > hi) return hi;
  if (value < lo) return lo;
  return int(value);
}

double ParseDouble(const char* text) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  const char* mantissa = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  // At least one digit is required: "5." and ".5" pass, while "", "-" and "." read as 0.
  if (p - mantissa == 0 || (p - mantissa == 1 && *mantissa == '.')) return 0.0;
  if (*p == 'e' || *p == 'E') {
    // The exponent counts only if a digit follows it, so p stays at the 'e' of "2e+" and the
    // result is 2.
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  // strtod alone would also take blanks, "inf", "nan" and hexadecimal; give it the checked part.
  std::string number(text, size_t(p - text));
  double value = strtod(number.c_str(), nullptr);
  // strtod returns an infinity for "1e999"; clamping keeps the result finite.
  if (value > DBL_MAX) value = DBL_MAX;
  if (value < -DBL_MAX) value = -DBL_MAX;
  return value;
}

bool EqualIgnoringCase(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  // At least one text has ended here, so equality means both have: "go" against "gone" compares 0
  // with 'n'.
  return *a == *b;
}

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

int SplitWords(char* text, char** words, int maxWords) {
  int count = 0;
  char* s = text;
  while (count < maxWords) {
    while (*s == ' ') ++s;
    if (*s == 0) break;
    words[count++] = s;
    while (*s != 0 && *s != ' ') ++s;
    // At the end of the text s stays on the terminator, which ends the next round.
    if (*s != 0) *s++ = 0;
  }
  return count;
}

void Words::Split(const char* text) {
  size_t length = strlen(text);
  if (length > size_t(MAX_CHARS)) length = size_t(MAX_CHARS);
  memcpy(m_text, text, length);
  m_text[length] = 0;
  // Only m_cut receives terminators; equal offsets in both buffers let From turn a word's start
  // into its place in m_text.
  memcpy(m_cut, m_text, length + 1);
  m_length = int(length);
  m_count = SplitWords(m_cut, m_words, MAX_WORDS);
}
