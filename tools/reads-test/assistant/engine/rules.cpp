// Gathers a stream into buf in steps of up to 64 bytes and returns the byte total.
size_t Load(FILE* f, char* buf) {
  size_t got = 0;
  while (size_t n = std::fread(buf + got, 1, 64, f)) got += n;
  return got;
}
