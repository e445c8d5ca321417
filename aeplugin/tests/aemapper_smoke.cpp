// Loads aemapper.aex as the host does on Windows (run under wine64 by
// dll_test): finds EntryPointFunc and the PiPL through the loader, runs
// global setup, and renders a float frame with every filter through the
// DLL with the test host. Prints "ok" and exits 0 when all is well.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "aeplugin/tests/aehost.h"
#include "aeplugin/tests/piplreader.h"

namespace {

int Fail(const char* what) {
  std::printf("FAILED: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: aemapper_smoke PLUGIN");
  HMODULE dll = LoadLibraryA(argv[1]);
  if (!dll) return Fail("LoadLibrary");
  // Through void*: a FARPROC is no function type of ours.
  auto entry = reinterpret_cast<PF_EntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(dll, "EntryPointFunc")));
  if (!entry) return Fail("GetProcAddress EntryPointFunc");
  HRSRC res = FindResourceExA(dll, "PIPL", MAKEINTRESOURCEA(16000),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (!res) return Fail("FindResourceEx PIPL 16000");
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(dll, res)));
  Pipl pipl;
  std::string error;
  if (!bytes || !ParsePipl(bytes, SizeofResource(dll, res), &pipl, &error)) {
    return Fail(("PiPL: " + error).c_str());
  }

  TestHost host(entry);
  if (host.GlobalSetup() != PF_Err_NONE) return Fail("global setup");
  const PiplProperty* version = pipl.Find(FourChar("eVER"));
  const PiplProperty* flags = pipl.Find(FourChar("eGLO"));
  const PiplProperty* flags2 = pipl.Find(FourChar("eGL2"));
  if (!version || !flags || !flags2 || version->Word() != host.outData.my_version ||
      flags->Word() != uint32_t(host.outData.out_flags) ||
      flags2->Word() != uint32_t(host.outData.out_flags2)) {
    return Fail("global setup and the PiPL disagree");
  }

  // An identity map over a 96 × 6 float image: every filter but
  // Mitchell-Netravali (which blurs even at pixel centres) gives the image.
  const int w = 96, h = 6;
  host.map = TestHost::MakeWorld(PF_PixelFormat_ARGB128, w, h);
  host.image = TestHost::MakeWorld(PF_PixelFormat_ARGB128, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      TestHost::At<PF_PixelFloat>(host.map, x, y) = {1.0f, (x + 0.5f) / w, (h - 0.5f - y) / h, 0};
      TestHost::At<PF_PixelFloat>(host.image, x, y) = {1.0f, x / float(w), y / float(h), 0.5f};
    }
  }
  for (A_long filter = 1; filter <= 6; ++filter) {
    host.output = TestHost::MakeWorld(PF_PixelFormat_ARGB128, w, h);
    host.filter = filter;
    if (host.SmartPreRender() != PF_Err_NONE || host.SmartRender() != PF_Err_NONE) {
      return Fail("render");
    }
    if (filter == 6) continue;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const PF_PixelFloat& got = TestHost::At<PF_PixelFloat>(host.output, x, y);
        const PF_PixelFloat& want = TestHost::At<PF_PixelFloat>(host.image, x, y);
        if (std::fabs(got.red - want.red) > 1e-5f || std::fabs(got.green - want.green) > 1e-5f) {
          std::printf("filter %d at %d, %d: %g %g\n", int(filter), x, y, got.red, want.red);
          return Fail("identity render");
        }
      }
    }
  }
  if (!host.Outstanding().empty()) return Fail("suites left held");
  std::printf("ok\n");
  return 0;
}
