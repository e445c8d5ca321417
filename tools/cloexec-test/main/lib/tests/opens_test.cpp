// Opens a file read-only without close-on-exec, from a folder of tests.
int InATest(const char* p) { return open(p, O_RDONLY); }
