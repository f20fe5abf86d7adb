// The command module as the rest of the program sees it: the program's name, the loop, and
// the strength setting the configuration shares with the UCI option. The handlers behind the
// command table are private to the module (commands_handlers.h).
#pragma once

constexpr const char* PROGRAM_NAME = "Vorkin 8.1 RQ";
constexpr const char* PROGRAM_DATE = "05-July-2011";

// xboard's force mode: moves given are played, and the engine does not reply.
extern bool g_force;

// The speed limit in thousands of nodes per second, as the configuration and the UCI option
// give it: 9999 means "none given" and changes nothing; any other value switches the limit on.
// Values below the announced minimum count as the minimum.
constexpr int NO_KNPS = 9999;
constexpr int MIN_KNPS = 1;
void SetLimitKnps(int knps);
// The table size as the configuration and the UCI option give it: resizes the table and tells
// the user what came of it.
void ResizeHash(double mb);

// Runs one line as the loop does: a move of the game position, else the first command of the
// table it names.
void RunCommand(const char* line);

// The line is no move and names a command whose handler reads the rest of a line too long for
// one buffer itself: the loop keeps such a line rather than dropping it.
bool CommandReadsRest(const char* line);

// Reads and runs commands until "quit" or the end of standard input; never returns.
[[noreturn]] void RunCommandLoop();
