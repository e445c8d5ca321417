// Loops over reads that look at the failure, reads outside loops, members.
bool CountLinesChecked(FILE* f, int* n) {
  char buf[64];
  while (fgets(buf, sizeof buf, f)) ++*n;
  return !ferror(f);
}
bool SlurpChecked(int fd, std::string* out) {
  char b[512];
  for (;;) {
    const ssize_t n = read(fd, b, sizeof b);
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(b, n);
  }
}
bool KeysChecked(FILE* f, std::string* line) {
  for (LineRead r; (r = ReadBoundedLine(f, 80, line)) != LineRead::kEnd;)
    if (r == LineRead::kError) return false;
  return true;
}
bool WordsChecked(std::istream& in, std::string* w) {
  while (std::getline(in, *w)) Take(*w);
  return !in.bad();
}
int Once(FILE* f) { return fgetc(f); }
void Member(Stream* s) {
  while (s->read(1)) s.read(2);
}
// A comment with while (fgets(b, 9, f)) in it is no loop.
const char* kText = "while (fgets(b, 9, f)) {}";
void Listed(int fd) {
  char c;
  while (read(fd, &c, 1) > 0) Take(c);
}
bool OneLineChecked(FILE* f, char* b) { return fgets(b, 64, f) != nullptr; }
bool CountByHelperChecked(FILE* f, int* n) {
  char b[64];
  while (OneLineChecked(f, b)) ++*n;
  return !ferror(f);
}
