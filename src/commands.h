// The command loop, its keyword table, the game position and the protocol state.
#pragma once

#include <deque>
#include <string>

#include "position.h"

constexpr const char* PROGRAM_NAME = "Vorkin 8.1 RQ";
constexpr const char* PROGRAM_DATE = "05-July-2011";

enum { PROTOCOL_CONSOLE = 0, PROTOCOL_XBOARD = 1, PROTOCOL_UCI = 2 };

// Size of every command line buffer: a line read from standard input is read in pieces of at
// most COMMAND_BUFFER_SIZE - 1 characters.
constexpr int COMMAND_BUFFER_SIZE = 4096;

extern int g_protocol;
extern bool g_force;
// The position the user and the protocols talk about.
extern Position g_game;
// Lines read during a think that the loop must run afterwards, oldest first.
extern std::deque<std::string> g_commandQueue;

// The first word of line (up to the first space) is a prefix of keyword of at least minLength
// characters.
bool CommandIs(const char* line, const char* keyword, int minLength);

void QueueCommand(const char* text);

// The word with the given index (0 = the command itself) of a line split at runs of spaces,
// copied into out (COMMAND_BUFFER_SIZE characters); null when the line has fewer words.
const char* GetWord(const char* line, int index, char* out);

// True, after saying so, when the game history has no room for another move: the search
// needs the records above it.
bool GameHistoryFull();
// Makes mv on the game position unless the history is full (false). A move that would leave
// the own king in check is refused by MakeMove and leaves the position as it was.
bool PlayGameMove(Move mv);

// Runs one line as the loop does: a move of the game position, else the first command of the
// table it names.
void RunCommand(char* line);
// The search limits a UCI "go" line sets (the clock and increment of the side to move only).
void ReadGoParameters(const char* line);

// The board, white pieces highlighted, then the moves made since set-up.
void PrintBoard(const Position& pos);

// Reads and runs commands until "quit" or the end of standard input; never returns.
[[noreturn]] void RunCommandLoop();
