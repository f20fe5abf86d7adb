#include "book.h"

// Placeholder: the book arrives with the book module.
Book g_book;
Move Book::GetMove(const Position&, std::string& listing) {
  listing.clear();
  return Move();
}
bool Book::Load(const char*) { return false; }
bool Book::Save(const char*) const { return false; }
void Book::Init() {}
void Book::Clean() {}
void Book::ProcessLine(const char*) {}
bool Book::Import(const char*) { return false; }
void BookCommand(const char*) {}
