#include "core/base/boundedline.h"

#include <cerrno>
#include <string>

LineRead ReadBoundedLine(FILE* f, size_t maxBytes, std::string* line) {
  line->clear();
  bool any = false;
  bool overflow = false, nul = false;
  int c;
  // getc_unlocked: a 100 MB line is passed over in a fraction of a second.
  flockfile(f);
  // A stream that failed once is not read again (a retried read of a
  // failing disk could answer with a later part of the file); its failure
  // was answered, so a loop that passed over it still ends.
  if (ferror_unlocked(f)) {
    funlockfile(f);
    return LineRead::kEnd;
  }
  while ((c = getc_unlocked(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    // A CR ends a line too, alone (a file of CR-only line ends is as many
    // lines, not one) or before its LF.
    if (c == '\r') {
      const int next = getc_unlocked(f);
      if (next != '\n' && next != EOF) ungetc(next, f);
      break;
    }
    if (c == 0) nul = true;
    if (nul || overflow) continue;
    if (line->size() < maxBytes) line->push_back(static_cast<char>(c));
    else overflow = true;
  }
  if (ferror_unlocked(f)) {
    const int error = errno;
    funlockfile(f);
    line->clear();
    errno = error ? error : EIO;
    return LineRead::kError;
  }
  funlockfile(f);
  if (!any) return LineRead::kEnd;
  return nul ? LineRead::kNulByte : overflow ? LineRead::kTooLong : LineRead::kLine;
}

std::string LineRefusedText(LineRead read, int lineNumber, size_t maxBytes) {
  if (read == LineRead::kNulByte) return "Line " + std::to_string(lineNumber) + " holds a NUL byte";
  return LineTooLongText(lineNumber, maxBytes);
}

std::string LineTooLongText(int lineNumber, size_t maxBytes) {
  std::string limit = std::to_string(maxBytes);
  for (int at = static_cast<int>(limit.size()) - 3; at > 0; at -= 3) limit.insert(static_cast<size_t>(at), ",");
  return "Line " + std::to_string(lineNumber) + " is longer than " + limit + " characters";
}
