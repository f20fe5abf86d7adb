// The opening book: position keys with counts, the weighted probe, the binary file and
// building from text lines and PGN.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "position.h"

constexpr const char* BOOK_BIN = "book.bin";
constexpr const char* BOOK_TXT = "book.txt";

// book.bin is a bare sequence of these: 8 key bytes, then 4 count bytes, both little-endian.
constexpr int BOOK_RECORD_SIZE = 12;
// The most records read from a stream that is no regular file (192 MiB): a longer one, such
// as /dev/zero, is refused rather than read without end. Regular files have no limit.
constexpr int BOOK_MAX_STREAM_RECORDS = 1 << 24;
// Longest piece of a book.txt line / a PGN line handled as one line; the rest is the next.
constexpr int BOOK_TEXT_PIECE = 255;
constexpr int PGN_PIECE = 4095;
constexpr int IMPORT_DEFAULT_PLIES = 20;

class Book {
public:
  // The chosen move, or 0; listing gets the candidates ("e4 50%, d4 33%, Nf3 16%"), or is empty
  // when there is none. Each candidate is chosen with probability count / total, from exactly
  // one Rand64 draw.
  Move GetMove(const Position& pos, std::string& listing);
  // Adds the file's counts to the book; on a missing or unreadable file, or an over-long
  // stream, the book is unchanged.
  bool Load(const char* path);
  // False, with a message, when the file could not be written completely; a book file it
  // replaces is then left as it was.
  bool Save(const char* path) const;

  // Start-up: "book.bin", else "book.txt", on top of the start position.
  void Init();
  // Only the start position, with count 1.
  void Clean();
  // Plays the moves of one line of book text on m_pos, counting every position reached.
  void ProcessLine(const char* line);
  // args: "PATH [PLIES [w|b]]".
  bool Import(const char* args);

  // Adds delta to the key's count (a new key starts at 0). Counts are signed 32-bit on file;
  // sums saturate at the int32 bounds rather than wrap.
  void AddCount(U64 key, int32_t delta);
  // The number of entries, the "nodes" of the messages.
  int Nodes() const;

  std::map<U64, int32_t> m_positions;
  Position m_pos;
};

extern Book g_book;

// The "book" command, given its whole line ("book clean", "book import ...", "book load ...",
// "book save ...").
void BookCommand(const char* line);
