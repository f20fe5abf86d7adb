// The opening book: position keys with counts, the weighted probe, the binary file and
// building from text lines and PGN.
#pragma once

#include <map>
#include <string>

#include "position.h"

constexpr const char* BOOK_BIN = "book.bin";
constexpr const char* BOOK_TXT = "book.txt";

class Book {
public:
  // The chosen move, or 0; listing gets the candidates ("e4 50%, d4 33%, Nf3 16%").
  Move GetMove(const Position& pos, std::string& listing);
  bool Load(const char* path);
  bool Save(const char* path) const;

  void Init();
  void Clean();
  void ProcessLine(const char* line);
  bool Import(const char* args);

  std::map<U64, int32_t> m_positions;
  Position m_pos;
};

extern Book g_book;

// The "book" command, given its whole line.
void BookCommand(const char* line);
