// Reading text: numbers, case-blind comparison, prefixes and the words of a line.
#pragma once

#include <climits>

// ---- numbers in text ----

// Optional sign and the leading decimal digits; anything else ends the number, and text that
// does not start with a number reads as 0. Values beyond [lo, hi] are clamped to it.
int ParseInt(const char* text, int lo = INT_MIN, int hi = INT_MAX);
// Optional sign, digits with an optional decimal point and fraction, optional exponent; the
// same leading-characters rule. No leading blanks, no "inf"/"nan"/hexadecimal forms.
double ParseDouble(const char* text);

// ---- words of a text line ----

// a and b are the same text but for the case of ASCII letters.
bool EqualIgnoringCase(const char* a, const char* b);

// text begins with prefix.
bool StartsWith(const char* text, const char* prefix);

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
