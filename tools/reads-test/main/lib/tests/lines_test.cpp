// Hands a stream to Take in pieces of at most eight characters plus the terminator.
void TestOnly(FILE* f) {
  char b[9];
  while (fgets(b, 9, f)) Take(b);
}
