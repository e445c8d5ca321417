// Reads streams and descriptors piece by piece, to count, skip a line, collect the bytes in a
// string or hand each line to Take.
int CountLines(FILE* f) {
  char buf[64];
  int n = 0;
  while (fgets(buf, sizeof buf, f)) ++n;
  return n;
}
std::string Slurp(int fd) {
  std::string out;
  char b[512];
  for (ssize_t n; (n = read(fd, b, sizeof b)) > 0;) out.append(b, n);
  return out;
}
void Keys(FILE* f, std::string* line) {
  for (LineRead r; (r = ReadBoundedLine(f, 80, line)) != LineRead::kEnd;) Take(*line);
}
void Words(std::istream& in, std::string* w) {
  while (std::getline(in, *w)) Take(*w);
}
int Skip(FILE* f) {
  int c;
  do {
    c = fgetc(f);
  } while (c != EOF && c != '\n');
  // Either the newline just consumed or EOF, so the caller can tell which one ended the skip.
  return c;
}
bool OneLine(FILE* f, char* b) { return fgets(b, 64, f) != nullptr; }
int CountByHelper(FILE* f) {
  char b[64];
  int n = 0;
  while (OneLine(f, b)) ++n;
  return n;
}
std::string SlurpRetrying(int fd) {
  std::string out;
  char b[512];
  for (;;) {
    const ssize_t n = read(fd, b, sizeof b);
    // A read that a signal interrupted before any data arrived is tried again, not taken as the
    // end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(b, n);
  }
  return out;
}
