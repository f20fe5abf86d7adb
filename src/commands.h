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

// The board, white pieces highlighted, then the moves made since set-up.
void PrintBoard(const Position& pos);

// Reads and runs commands until "quit" or the end of standard input; never returns.
[[noreturn]] void RunCommandLoop();
