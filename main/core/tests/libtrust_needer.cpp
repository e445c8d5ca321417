// A library that needs its sibling (libtrust_sibling.cpp), which its run
// path finds through $ORIGIN.
extern "C" int LibTrustSibling();

extern "C" __attribute__((visibility("default"))) int LibTrustProbe() {
  return LibTrustSibling() + 1;
}
