// Asks the system for randomness through getrandom, getentropy, std::random_device, the device
// files and arc4random_buf, beside a text and member calls that only resemble these.
void Call() { getrandom(buf, 8, 0); }
void Entropy() { ::getentropy(buf, 8); }
void Device() { std::random_device rd; }
void Named() { int fd = open("/dev/urandom", O_RDONLY); }
void Blocking() { std::FILE* f = std::fopen("/dev/random", "re"); }
void Bsd() { arc4random_buf(buf, 8); }
// getrandom(buf, 8, 0) in a comment, and "/dev/urandom" said there
void Said() { Say("getrandom( is refused"); }
// These are members of gen and other, so neither reaches the system call.
void Member() { gen.getrandom_state(); other.getrandom(1); }
void Listed() { getrandom(buf, 8, 0); }
