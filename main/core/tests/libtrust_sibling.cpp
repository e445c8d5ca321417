// The library beside libtrust_needer.cpp's that it finds through $ORIGIN.
extern "C" __attribute__((visibility("default"))) int LibTrustSibling() { return 7; }
