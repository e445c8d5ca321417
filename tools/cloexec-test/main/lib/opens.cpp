// Opens files, sockets, pipes and copies of descriptors in single calls, some with close-on-exec
// and some without; a descriptor without it stays open across exec.
int Plain(const char* p) { return open(p, O_RDONLY); }
int Flagged(const char* p) { return open(p, O_RDONLY | O_CLOEXEC); }
// Named gets close-on-exec only through this constant, so its own call does not spell the flag.
constexpr int kFlags = O_WRONLY | O_CLOEXEC;
int Named(const char* p) { return open(p, kFlags, 0600); }
FILE* Read(const char* p) { return fopen(p, "r"); }
FILE* ReadE(const char* p) { return std::fopen(p, "re"); }
int Sock() { return socket(AF_INET, SOCK_STREAM, 0); }
int Copy(int fd) { return dup(fd); }
int Pipe(int* ends) { return pipe(ends); }
int Taken(int s) { return accept4(s, nullptr, nullptr, SOCK_CLOEXEC); }
int Listed(const char* p) { return open(p, O_RDONLY); }
