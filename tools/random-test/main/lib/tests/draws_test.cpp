// Draws from getrandom and constructs a std::random_device, within a folder of tests.
void InTest() { getrandom(buf, 8, 0); std::random_device rd; }
