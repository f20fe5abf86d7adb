// Book building from arbitrary text: Book::Import of the input as a PGN file, then every line of
// it as book text through Book::ProcessLine.
//
// Input: the first byte picks the ply limit and the colour filter of the import, the rest is
// the file.
#include <string>

#include "book.h"
#include "fuzz_common.h"
#include "search.h"

namespace {

using namespace fuzz;

// Counts come only from +1 steps (and 0 for the filtered side), so none is negative, and every
// entry but the start position stems from a move played.
void CheckBook(const char* where) {
  for (const auto& [key, count] : g_book.m_positions)
    FUZZ_CHECK(count >= 0, "%s: count %d", where, count);
  CheckConsistent(g_book.m_pos, where);
  static Position start;
  start.SetInitial();
  std::string listing;
  Move mv = g_book.GetMove(start, listing);
  if (mv) FUZZ_CHECK(start.MakeMove(mv), "%s: illegal book move %s", where, MoveText(mv).c_str());
}

}  // namespace

FUZZ_INITIALIZE(InitEngine(); SilenceOutput())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* path = TempFile("pgn");
  WriteFile(path, data + 1, size - 1);

  // Ply limits -1 to 62 cover none, a few, and more than the undo history of a game without
  // a "1." (which carries on from the last position).
  int plies = (data[0] & 0x3F) - 1;
  const char* filter = (data[0] >> 6) == 1 ? " w" : (data[0] >> 6) == 2 ? " b" : "";
  std::string args = std::string(path) + " " + std::to_string(plies) + filter;
  if ((data[0] >> 6) == 3) args = path;  // the default limit

  g_book.Clean();
  FUZZ_CHECK(g_book.Import(args.c_str()), "Import failed on a readable file");
  CheckBook("import");

  // The same bytes as book text, a piece of at most 255 characters per call as Init reads it.
  g_book.Clean();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (end - at > size_t(BOOK_TEXT_PIECE)) end = at + BOOK_TEXT_PIECE;
    std::string piece = text.substr(at, end - at);
    at = end;
    g_book.m_pos.SetInitial();
    g_book.ProcessLine(piece.c_str());
  }
  CheckBook("book text");
  return 0;
}
