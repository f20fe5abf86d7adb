// The command interface as the rest of the engine sees it: the game position, the protocol
// state, the command queue and the few services the think drivers use. The handlers behind
// the command table are private to the module (commands_handlers.h).
#pragma once

#include <deque>
#include <string>

#include "platform.h"
#include "position.h"

constexpr const char* PROGRAM_NAME = "Vorkin 8.1 RQ";
constexpr const char* PROGRAM_DATE = "05-July-2011";

// Size of every command line buffer: a line read from standard input is read in pieces of at
// most COMMAND_BUFFER_SIZE - 1 characters.
constexpr int COMMAND_BUFFER_SIZE = 4096;

extern bool g_force;
// The position the user and the protocols talk about.
extern Position g_game;
// Lines read during a think that the loop must run afterwards, oldest first.
extern std::deque<std::string> g_commandQueue;

// The first word of line (up to the first space) is a prefix of keyword of at least minLength
// characters.
bool CommandIs(const char* line, const char* keyword, int minLength);

void QueueCommand(const char* text);

// Outcome of reading one line from standard input.
enum class LineRead { LINE, DROPPED, END };
// Reads the next line of standard input into line (COMMAND_BUFFER_SIZE characters). A line
// longer than that is read to its end and dropped with a message (DROPPED), so that its tail
// is never taken for a command of its own; only the loop keeps a "position" line, whose moves
// its handler reads on. END once the input has ended.
LineRead ReadCommandLine(char* line, bool keepContinued = false);
// ReadCommandLine has met the end of standard input (and reads nothing any more).
bool InputEnded();

// A message to the user on a line of its own; under UCI as an "info string" so that an
// interface does not take it for garbage.
void Report(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// True, after saying so, when the game history has no room for another move: the search
// needs the records above it.
bool GameHistoryFull();
// Makes mv on the game position. False when the history is full (said so) or when MakeMove
// refuses the move because it would leave the own king in check (position unchanged).
bool PlayGameMove(Move mv);

// The board, white pieces highlighted, then the moves made since set-up.
void PrintBoard(const Position& pos);

// The speed limit in thousands of nodes per second, as the configuration and the UCI option
// give it: 9999 means "none given" and changes nothing; any other value switches the limit on.
constexpr int NO_KNPS = 9999;
void SetLimitKnps(int knps);

// Runs one line as the loop does: a move of the game position, else the first command of the
// table it names.
void RunCommand(const char* line);

// Reads and runs commands until "quit" or the end of standard input; never returns.
[[noreturn]] void RunCommandLoop();
