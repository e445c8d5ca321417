// Makes a folder with mode 0777, less the bits the umask clears.
int InATest(const char* p) { return mkdir(p, 0777); }
