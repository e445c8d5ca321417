// Creates folders through the C calls, std::filesystem and two named helpers; the modes handed to
// the C calls are still narrowed by the process's umask.
int Plain(const char* p) { return mkdir(p, 0777); }
int Scoped(const char* p) { return ::mkdir(p, 0755); }
int At(int fd, const char* p) { return mkdirat(fd, p, 0700); }
void Tree(const std::string& p) { std::filesystem::create_directories(p); }
void One(const std::string& p) { fs::create_directory(p); }
int Made(const char* p) { return MakeFolder(p); }
bool Path(const std::string& p) { return MakeFolderPath(p); }
// mkdir(p, 0777) in a comment is no call
const char* Text() { return "mkdir(p, 0777)"; }
int Listed(const char* p) { return mkdir(p, 0700); }
