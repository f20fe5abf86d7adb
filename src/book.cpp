#include "book.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bitops.h"
#include "movegen.h"
#include "notation.h"
#include "platform.h"
#include "search.h"

Book g_book;

namespace {

struct Candidate {
  Move m_mv;
  int32_t m_count;
};

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Calls f on every word of text, cutting the words apart in place. Runs of spaces separate
// like one; nothing else separates, so a line end stays on the last word.
template <class F>
void ForEachWord(char* text, F f) {
  // Every caller passes at most one command line or file piece, so no word is left over.
  static char* words[Words::MAX_WORDS];
  const int count = SplitWords(text, words, Words::MAX_WORDS);
  for (int i = 0; i < count; ++i) f(words[i]);
}

U64 StartKey() {
  static Position start;  // too large for every caller's stack
  start.SetInitial();
  return HashKey(start);
}

// Standard output only: import progress must not fill the log.
void Print(const char* format, int a, int b) {
  std::printf(format, a, b);
  std::fflush(stdout);
}

void PutLE(unsigned char* p, U64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = (unsigned char)(value >> (8 * i));
}

U64 GetLE(const unsigned char* p, int bytes) {
  U64 value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

}  // namespace

void Book::AddCount(U64 key, int32_t delta) {
  int32_t& count = m_positions[key];
  count = int32_t(std::clamp<int64_t>(int64_t(count) + delta, INT32_MIN, INT32_MAX));
}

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

  // Insertion sort: stable, so equal counts keep generation order.
  for (int i = 1; i < size; ++i) {
    Candidate c = candidates[i];
    int j = i;
    for (; j > 0 && candidates[j - 1].m_count < c.m_count; --j) candidates[j] = candidates[j - 1];
    candidates[j] = c;
  }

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
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  if (!m_positions.empty()) Out("writing %s...\n", path);
  bool ok = true;
  for (const auto& [key, count] : m_positions) {
    unsigned char record[BOOK_RECORD_SIZE];
    PutLE(record, key, 8);
    PutLE(record + 8, uint32_t(count), 4);
    if (std::fwrite(record, 1, sizeof record, file) != sizeof record) {
      ok = false;
      break;
    }
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) Out("can't write %s\n", path);
  return ok;
}

bool Book::Load(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    Out("can't open %s\n", path);
    return false;
  }
  // Staged, so that a read error (a directory, a failing device) leaves the book untouched.
  std::vector<std::pair<U64, int32_t>> records;
  unsigned char record[BOOK_RECORD_SIZE];
  while (std::fread(record, 1, sizeof record, file) == sizeof record)
    records.emplace_back(GetLE(record, 8), int32_t(uint32_t(GetLE(record + 8, 4))));
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    Out("can't open %s\n", path);
    return false;
  }
  for (const auto& [key, count] : records) AddCount(key, count);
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
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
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
    std::printf("can't open %s\n", path);
    std::fflush(stdout);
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
  char piece[PGN_PIECE + 1];
  while (std::fgets(piece, sizeof piece, file) != nullptr) {
    if (piece[0] == '[' || std::strlen(piece) < 2) continue;
    ForEachWord(piece, [&](char* word) {
      if (StartsWith(word, "1.") || std::strcmp(word, "1") == 0) {
        m_pos.SetInitial();
        if (games < INT_MAX) ++games;
        Print("Games: %d, nodes: %d\r", games, Nodes());
      }
      const char* dot = std::strchr(word, '.');
      const char* text = dot != nullptr ? dot + 1 : word;
      if (m_pos.m_ply >= maxPly) return;
      Move mv = StrToMove(text, m_pos);
      const COLOR mover = m_pos.m_side;
      if (!mv || !m_pos.MakeMove(mv)) return;
      // The other side's positions stay in the book with count 0, so that the counted
      // side still finds its replies to them.
      if (counted[mover])
        AddCount(HashKey(m_pos), 1);
      else
        m_positions.try_emplace(HashKey(m_pos), 0);
    });
  }
  std::fclose(file);
  m_positions.try_emplace(StartKey(), 1);
  Print("Games: %d, nodes: %d\n", games, Nodes());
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
