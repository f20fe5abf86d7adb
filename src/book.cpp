// The PGN reader, the file's little-endian records, and saves written beside the book, then moved.
#include "book.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "bitops.h"
#include "movegen.h"
#include "notation.h"
#include "platform.h"
#include "text.h"

Book g_book;

namespace {

struct Candidate {
  Move m_mv;
  int32_t m_count;
};

// Calls f on every word of text, cutting the words apart in place. Runs of spaces separate
// like one; nothing else separates, so a line end stays on the last word.
template <class F>
void ForEachWord(char* text, F f) {
  // Every caller passes at most one command line or file piece, so no word is left over.
  static char* words[Words::MAX_WORDS];
  const int count = SplitWords(text, words, Words::MAX_WORDS);
  for (int i = 0; i < count; ++i) f(words[i]);
}

// The words of a PGN file's main lines, in order. Tag lines, "%" escape lines, {comments}
// (over several lines too), ";" comments, (variations) at any depth and $n annotations never
// reach the caller; a tag line is reported, since it closes the movetext before it. Lines may
// be of any length and end in CR-LF.
class PgnReader {
public:
  enum Token { WORD, TAG, END };
  // Longer words are cut: no move is this long, and a cut word is still no move.
  static constexpr int WORD_CHARS = 63;

  explicit PgnReader(FILE* file) : m_file(file) {}

  Token Next() {
    int length = 0;
    for (;;) {
      const int c = std::getc(m_file);
      if (c == EOF) return length > 0 ? Finish(length) : END;
      const bool lineStart = m_lineStart;
      m_lineStart = c == '\n';
      if (m_comment) {
        m_comment = c != '}';
        continue;
      }
      if (lineStart && (c == '[' || c == '%')) {
        SkipLine();
        if (c == '%') continue;
        m_depth = 0;  // an unclosed variation ends with its game
        return TAG;
      }
      const bool separator = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
                             c == '\f' || c == '{' || c == ';' || c == '(' || c == ')' || c == '$';
      if (c == '{') m_comment = true;
      if (c == ';') SkipLine();
      if (c == '(' && m_depth < INT_MAX) ++m_depth;
      if (c == ')' && m_depth > 0) --m_depth;
      if (c == '$') SkipDigits();  // a NAG: "$1" is no bare "1" starting a game
      if (separator) {
        if (length > 0) return Finish(length);
        continue;
      }
      if (m_depth == 0 && length < WORD_CHARS) m_word[length++] = char(c);
    }
  }
  const char* Word() const { return m_word; }

private:
  Token Finish(int length) {
    m_word[length] = 0;
    return WORD;
  }
  // To the end of the line, whatever its length; the next character starts a line.
  void SkipLine() {
    ::SkipLine(m_file);
    m_lineStart = true;
  }
  void SkipDigits() {
    int c;
    do c = std::getc(m_file);
    while (c >= '0' && c <= '9');
    if (c != EOF) std::ungetc(c, m_file);
  }

  FILE* m_file;
  char m_word[WORD_CHARS + 1] = {};
  bool m_lineStart = true;
  bool m_comment = false;
  int m_depth = 0;
};

// "1." and "1.e4" start a game, and so does a bare "1"; "1..." is Black's first move number.
bool StartsGame(const char* word) {
  if (std::strcmp(word, "1") == 0) return true;
  return StartsWith(word, "1.") && word[2] != '.';
}

// The move after a move number ("12.", "12...", "12.Nf3", "12...Nf3"); "" for a bare number
// or bare dots ("12 ... Nf3").
const char* AfterMoveNumber(const char* word) {
  const char* p = word + std::strspn(word, "0123456789");
  if (*p != 0 && *p != '.') return word;  // a move, or a result such as 1-0
  return p + std::strspn(p, ".");
}

// What the move reader would try as a move: a word with a digit or an "O" in it (results
// such as 1-0 included), or the null move "--". Other words ("+-", "=", "N", "e.p.", "!?")
// are annotations, skipped without ending the game.
bool IsMoveShaped(const char* text) {
  return std::strpbrk(text, "0123456789O") != nullptr || std::strcmp(text, "--") == 0;
}

// Castling written with zeros ("0-0", "0-0-0"), as hand-typed files do, in letters.
const char* LetterCastling(const char* text, char* buf) {
  if (!StartsWith(text, "0-0")) return text;
  std::strcpy(buf, text);
  for (char* p = buf; *p == '0' || *p == '-'; ++p)
    if (*p == '0') *p = 'O';
  return buf;
}

U64 StartKey() {
  static Position start;  // too large for every caller's stack
  start.SetInitial();
  return HashKey(start);
}

void PutLE(unsigned char* p, U64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = (unsigned char)(value >> (8 * i));
}

U64 GetLE(const unsigned char* p, int bytes) {
  U64 value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void AddSaturating(int32_t& count, int32_t delta) {
  count = int32_t(std::clamp<int64_t>(int64_t(count) + delta, INT32_MIN, INT32_MAX));
}

// The file a save writes, and whether it is written beside it and moved into place (replace),
// so that a save cut short (a full disk, a size limit) leaves the old book whole. Devices and
// pipes are written in place; a link is followed, so that it keeps naming the book.
std::string SaveTarget(const char* path, bool& replace) {
  replace = false;
  if (*path == 0) return path;
  std::string target;
  struct stat st;
  if (stat(path, &st) != 0) {
    // Nothing there yet, or a link to a missing file, which is written through.
    replace = errno == ENOENT && ResolveLink(path, target) == LINK_NONE;
    return path;
  }
  if (!S_ISREG(st.st_mode)) return path;
  switch (ResolveLink(path, target)) {
    case LINK_NONE: replace = true; return path;
    case LINK_RESOLVED: replace = true; return target;
    case LINK_DANGLING: break;
  }
  return path;
}

// An existing book that may not be written (read-only) stays as it is, as it did when saves
// wrote over it.
bool ReplaceableFile(const std::string& target) {
  FILE* probe = std::fopen(target.c_str(), "r+b");
  if (probe != nullptr) {
    std::fclose(probe);
    return true;
  }
  return errno == ENOENT;
}

}  // namespace

void Book::AddCount(U64 key, int32_t delta) { AddSaturating(m_positions[key], delta); }

int Book::Nodes() const {
  return m_positions.size() > size_t(INT_MAX) ? INT_MAX : int(m_positions.size());
}

Move Book::GetMove(const Position& pos, std::string& listing) {
  listing.clear();
  if (m_positions.find(HashKey(pos)) == m_positions.end()) return Move();

  m_pos = pos;
  MoveList list;
  list.GenAllMoves(m_pos);
  Candidate candidates[MAX_MOVES];
  int size = 0;
  U64 total = 0;  // up to 256 counts of up to 2^31 each
  for (int i = 0; i < list.Size(); ++i) {
    Move mv = list[i].m_mv;
    if (!m_pos.MakeMove(mv)) continue;
    auto it = m_positions.find(HashKey(m_pos));
    if (it != m_positions.end() && it->second > 0) {
      candidates[size++] = {mv, it->second};
      total += U64(it->second);
    }
    m_pos.UnmakeMove();
  }
  if (total == 0) return Move();

  // Stable: equal counts keep generation order.
  std::stable_sort(candidates, candidates + size,
                   [](const Candidate& a, const Candidate& b) { return a.m_count > b.m_count; });

  for (int i = 0; i < size; ++i) {
    char san[8];
    char item[32];
    std::snprintf(item, sizeof item, "%s %d%%", MoveToStrShort(candidates[i].m_mv, m_pos, san),
                  int(U64(candidates[i].m_count) * 100 / total));
    if (i > 0) listing += ", ";
    listing += item;
  }

  // The generator's low bits run in short cycles (the lowest simply alternates), so a
  // remainder would follow them; scaling by the total takes r from the high bits instead.
  U64 r = MulHigh64(Rand64(), total);
  for (int i = 0; i < size; ++i) {
    if (r < U64(candidates[i].m_count)) return candidates[i].m_mv;
    r -= U64(candidates[i].m_count);
  }
  return candidates[size - 1].m_mv;  // not reached: r < total
}

bool Book::Save(const char* path) const {
  bool replace = false;
  const std::string target = SaveTarget(path, replace);
  if (replace && !ReplaceableFile(target)) {
    Out("can't write %s\n", path);
    return false;
  }
  std::string written = target;
  FILE* file = nullptr;
  if (replace) {
    std::string name(target.size() + 8, '\0');
    file = CreateUniqueFile(target.c_str(), name.data(), int(name.size()));
    written = name.c_str();
    // A writable book in a directory the user may not write is written in place, as it
    // always was. Never on a full disk: that would cut the old book short.
    replace = file != nullptr;
    if (!replace && errno != EACCES && errno != EPERM && errno != ENAMETOOLONG) {
      Out("can't write %s\n", path);
      return false;
    }
  }
  if (!replace) {
    written = target;
    file = std::fopen(written.c_str(), "wb");
  }
  if (file == nullptr) {
    Out("can't write %s\n", path);
    return false;
  }
  if (!m_positions.empty()) Out("writing %s...\n", path);
  bool ok = true;
  unsigned char block[BOOK_RECORD_SIZE * 1024];
  size_t used = 0;
  auto flush = [&] {
    if (used > 0 && std::fwrite(block, 1, used, file) != used) ok = false;
    used = 0;
  };
  for (const auto& [key, count] : m_positions) {
    PutLE(block + used, key, 8);
    PutLE(block + used + 8, uint32_t(count), 4);
    used += BOOK_RECORD_SIZE;
    if (used == sizeof block) flush();
  }
  flush();
  if (std::fclose(file) != 0) ok = false;
  if (ok && replace) ok = MoveFileOver(written.c_str(), target.c_str());
  if (!ok) {
    if (replace) std::remove(written.c_str());
    Out("can't write %s\n", path);
  }
  return ok;
}

bool Book::Load(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Out("can't open %s\n", path);
    return false;
  }
  // Staged, so that a read error (a directory, a failing device) or an over-long stream
  // leaves the book untouched: the counts of the keys the file names, from their book counts
  // on, record by record.
  std::map<U64, int32_t> loaded;
  auto add = [&](const unsigned char* data, size_t size) {
    for (size_t i = 0; i + BOOK_RECORD_SIZE <= size; i += BOOK_RECORD_SIZE) {
      const U64 key = GetLE(data + i, 8);
      auto [entry, added] = loaded.try_emplace(key, 0);
      if (added) {
        auto old = m_positions.find(key);
        if (old != m_positions.end()) entry->second = old->second;
      }
      AddSaturating(entry->second, int32_t(uint32_t(GetLE(data + i + 8, 4))));
    }
  };
  // A stream (a pipe, a device) may never end: it is held as bytes, at most
  // BOOK_MAX_STREAM_RECORDS records, so that /dev/urandom is refused in the time and memory
  // of that many bytes rather than of a map of as many keys. A regular file is read whole.
  std::error_code error;
  const bool stream = !std::filesystem::is_regular_file(path, error);
  constexpr size_t BLOCK_RECORDS = 65536;
  constexpr size_t MAX_STREAM_BLOCKS = BOOK_MAX_STREAM_RECORDS / BLOCK_RECORDS;
  std::vector<unsigned char> block(BOOK_RECORD_SIZE * BLOCK_RECORDS);
  std::vector<std::vector<unsigned char>> held;
  bool tooLong = false;
  for (;;) {
    const size_t n = std::fread(block.data(), 1, block.size(), file);
    if (!stream) {
      add(block.data(), n);
    } else if (n > 0 && held.size() == MAX_STREAM_BLOCKS) {
      tooLong = true;
      break;
    } else {
      held.emplace_back(block.begin(), block.begin() + std::ptrdiff_t(n));
    }
    if (n < block.size()) break;  // a short read is the end or an error
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLong) {
    Out("%s: over %d records, not loaded\n", path, BOOK_MAX_STREAM_RECORDS);
    return false;
  }
  if (failed) {
    Out("can't open %s\n", path);
    return false;
  }
  for (const auto& bytes : held) add(bytes.data(), bytes.size());
  loaded.merge(m_positions);  // the book's other keys
  m_positions.swap(loaded);
  Out("%s: %d nodes\n", path, Nodes());
  return true;
}

void Book::Clean() {
  m_positions.clear();
  m_pos.SetInitial();
  AddCount(HashKey(m_pos), 1);
}

void Book::Init() {
  Clean();
  if (Load(BOOK_BIN)) return;
  FILE* file = std::fopen(BOOK_TXT, "r");
  if (file == nullptr) {
    // xboard takes a start-up line saying "not found" for an engine that failed to start.
    Out("book.txt missing: no opening book\n");
    return;
  }
  Out("reading book.txt...\n");
  char piece[BOOK_TEXT_PIECE + 1];
  while (ReadLine(file, piece, BOOK_TEXT_PIECE) > 0) {
    m_pos.SetInitial();
    ProcessLine(piece);
  }
  std::fclose(file);
  Out("book.txt: %d nodes\n", Nodes());
}

void Book::ProcessLine(const char* line) {
  std::string copy = line != nullptr ? line : "";
  ForEachWord(copy.data(), [this](char* word) {
    Move mv = StrToMove(word, m_pos);
    if (!mv || !m_pos.MakeMove(mv)) return;
    AddCount(HashKey(m_pos), 1);
  });
}

bool Book::Import(const char* args) {
  std::string copy = args != nullptr ? args : "";
  char* words[3] = {};
  int argc = 0;
  ForEachWord(copy.data(), [&](char* word) {
    if (argc < 3) words[argc++] = word;
  });
  if (argc == 0) return false;
  const char* path = words[0];
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    OutScreen("can't open %s\n", path);
    return false;
  }
  const int maxPly = argc >= 2 ? ParseInt(words[1]) : IMPORT_DEFAULT_PLIES;
  Out("maxPly = %d\n", maxPly);
  bool counted[2] = {true, true};
  if (argc >= 3 && words[2][0] == 'w') {
    counted[BLACK] = false;
    Out("white's moves only\n");
  } else if (argc >= 3 && words[2][0] == 'b') {
    counted[WHITE] = false;
    Out("black's moves only\n");
  }

  int games = 0;
  // Set once the game's moves are over: its result, a move that cannot be played (every later
  // move would land on the wrong ply), or the tags of the next game.
  bool over = false;
  // Tags before the import's first move head the first game, which may lack its "1.".
  bool started = false;
  PgnReader reader(file);
  for (PgnReader::Token token; (token = reader.Next()) != PgnReader::END;) {
    if (token == PgnReader::TAG) {
      over = over || started;
      continue;
    }
    const char* word = reader.Word();
    if (StartsGame(word)) {
      m_pos.SetInitial();
      over = false;
      started = true;
      if (games < INT_MAX) ++games;
      // Import progress must not fill the log.
      OutScreen("Games: %d, nodes: %d\r", games, Nodes());
    }
    const char* text = AfterMoveNumber(word);
    if (over || !IsMoveShaped(text)) continue;
    started = true;
    if (m_pos.m_ply >= maxPly) continue;
    char castle[PgnReader::WORD_CHARS + 1];
    Move mv = StrToMove(LetterCastling(text, castle), m_pos);
    const COLOR mover = m_pos.m_side;
    if (!mv || !m_pos.MakeMove(mv)) {
      over = true;
      continue;
    }
    // The other side's positions stay in the book with count 0, so that the counted
    // side still finds its replies to them.
    if (counted[mover])
      AddCount(HashKey(m_pos), 1);
    else
      m_positions.try_emplace(HashKey(m_pos), 0);
  }
  std::fclose(file);
  m_positions.try_emplace(StartKey(), 1);
  OutScreen("Games: %d, nodes: %d\n", games, Nodes());
  return true;
}

void BookCommand(const char* line) {
  const size_t length = std::strlen(line);
  auto after = [&](size_t n) { return length > n ? line + n : ""; };
  if (std::strcmp(line, "book clean") == 0)
    g_book.Clean();
  else if (StartsWith(line, "book import"))
    g_book.Import(after(12));
  else if (StartsWith(line, "book load"))
    g_book.Load(after(10));
  else if (StartsWith(line, "book save"))
    g_book.Save(after(10));
}
