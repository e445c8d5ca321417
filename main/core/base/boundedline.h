// Lines of text files read under a bound. A line longer than the bound is
// consumed whole and reported, never read as several lines nor cut into a
// shorter one that could pass for another (a comment's tail becoming an
// entry, a path one folder up).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class LineRead {
  kEnd,      // nothing left in the file
  kLine,     // *line holds the line, without its LF, CR LF or lone CR
  kTooLong,  // the line had more than maxBytes bytes; it was passed over and
             // *line holds its first maxBytes bytes, to name it by
  kNulByte,  // the line holds a NUL, which no text line does (a reader of the
             // text before it would take a cut line for the whole); passed
             // over whole, *line holds the bytes before the NUL
  kError,    // a read failed (errno says why, *line is empty): what came
             // before is no whole file. The stream is not read again: later
             // calls answer kEnd, so no loop spins on it
};

// Reads the next line of `f`. A last line without a line end is a line.
LineRead ReadBoundedLine(FILE* f, size_t maxBytes, std::string* line);

// "Line 12 is longer than 1,023 characters" for messages naming a refused line.
std::string LineTooLongText(int lineNumber, size_t maxBytes);
// Why line `lineNumber` was refused: `read` is kTooLong or kNulByte.
std::string LineRefusedText(LineRead read, int lineNumber, size_t maxBytes);
