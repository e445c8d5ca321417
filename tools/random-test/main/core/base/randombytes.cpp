// The device file is opened only when getrandom fails or gives no bytes, since || stops at the
// first success.
bool FillRandomBytes() { return getrandom(p, n, 0) > 0 || open("/dev/urandom", 0) >= 0; }
