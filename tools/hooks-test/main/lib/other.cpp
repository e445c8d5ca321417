// A second file-local hook of the same name: nothing in this file sets it.
namespace {
void (*Twice)() = nullptr;
}

void RunOther() {
  if (Twice) Twice();
}
