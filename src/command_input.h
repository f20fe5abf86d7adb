// Reading command lines: the queue of lines to run, over-long lines in pieces, end of input.
#pragma once

#include <deque>
#include <string>

// Size of every command line buffer: a line read from standard input is read in pieces of at
// most COMMAND_BUFFER_SIZE - 1 characters.
constexpr int COMMAND_BUFFER_SIZE = 4096;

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
// is never taken for a command of its own; only a line that keepsRest accepts (the loop's
// "position" lines, whose moves its handler reads on) is kept. END once the input has ended.
LineRead ReadCommandLine(char* line, bool (*keepsRest)(const char* line) = nullptr);
// ReadCommandLine has met the end of standard input (and reads nothing any more).
bool InputEnded();

// Reads the first piece of the next line ahead and keeps it: the next ReadCommandLine takes it
// as though it were reading it then, and reads the rest of a longer line only then. Returns
// the held text (whole: the line ends there), or null when the input has ended. A line already
// held is returned again; nothing more is read meanwhile.
const char* HoldNextLine(bool& whole);
bool LineHeld();
// Forgets the held line: it has been acted on.
void DropHeldLine();

// The line being run filled the buffer: the next piece of it is still unread. ReadLineRest
// reads that piece into buf (false when there is none or the input has ended); a piece with a
// NUL is the last one, seen up to the NUL.
bool LineContinues();
bool ReadLineRest(char* buf);
// Reads and drops what is left of the line being run.
void SkipLineRest();
