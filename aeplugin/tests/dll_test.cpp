// The compiled Windows plug-in: its PiPL read back out of aemapper.aex, and
// a smoke run of the DLL under wine64. Both skip, saying why, where the
// cross compiler (or wine64) was missing when the build was configured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aeplugin/effect.h"
#include "aeplugin/tests/aehost.h"
#include "aeplugin/tests/piplreader.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool HasDll() { return !std::string(QM_AEMAPPER_AEX).empty(); }

constexpr char kNoDll[] =
    "x86_64-w64-mingw32-g++-posix or x86_64-w64-mingw32-windres was not found when this build "
    "was configured: aemapper.aex was not built (tools/install-deps.sh installs them)";

Pipl ReadPipl() {
  const std::vector<uint8_t> file = ReadFile(QM_AEMAPPER_AEX);
  std::vector<uint8_t> data;
  std::string error;
  EXPECT_TRUE(FindPeResource(file, "PIPL", 16000, 1033, &data, &error)) << error;
  Pipl pipl;
  EXPECT_TRUE(ParsePipl(data.data(), data.size(), &pipl, &error)) << error;
  return pipl;
}

TEST(Dll, PiplReadsBack) {
  if (!HasDll()) GTEST_SKIP() << kNoDll;
  const Pipl pipl = ReadPipl();
  EXPECT_EQ(pipl.version, 1);
  EXPECT_EQ(pipl.listVersion, 0u);
  EXPECT_EQ(pipl.count, 13u);
  const char keys[13][5] = {"kind", "name", "catg", "8664", "ePVR", "eSVR", "eVER",
                            "eINF", "eGLO", "eGL2", "eMNA", "aeFL", "eURL"};
  ASSERT_EQ(pipl.properties.size(), 13u);
  for (int i = 0; i < 13; ++i) {
    const PiplProperty& p = pipl.properties[i];
    EXPECT_EQ(p.vendor, FourChar("8BIM")) << i;
    EXPECT_EQ(p.key, FourChar(keys[i])) << keys[i];
    EXPECT_EQ(p.id, 0u) << keys[i];
    EXPECT_EQ(p.data.size() % 4, 0u) << keys[i];
  }
  EXPECT_EQ(pipl.Find(FourChar("kind"))->Word(), FourChar("eFKT"));
  EXPECT_EQ(pipl.Find(FourChar("name"))->Pascal(), "Quillmere Image Mapper");
  EXPECT_EQ(pipl.Find(FourChar("catg"))->Pascal(), "Kestrune Quillmere");
  EXPECT_EQ(pipl.Find(FourChar("8664"))->CString(), "EntryPointFunc");
  EXPECT_EQ(pipl.Find(FourChar("ePVR"))->Word(), 0x00020000u);  // 2.0
  EXPECT_EQ(pipl.Find(FourChar("eSVR"))->Word(), 0x000D001Cu);  // 13.28
  EXPECT_EQ(pipl.Find(FourChar("eVER"))->Word(), 0x000A0601u);
  EXPECT_EQ(pipl.Find(FourChar("eINF"))->Word(), 0u);
  EXPECT_EQ(pipl.Find(FourChar("eGLO"))->Word(), 0x02000040u);
  EXPECT_EQ(pipl.Find(FourChar("eGL2"))->Word(), 0x08001408u);
  EXPECT_EQ(pipl.Find(FourChar("eMNA"))->Pascal(), "PELMORAY aemapper");
  EXPECT_EQ(pipl.Find(FourChar("aeFL"))->Word(), 8u);
  EXPECT_EQ(pipl.Find(FourChar("eURL"))->Pascal().rfind("https://", 0), 0u);
}

TEST(Dll, GlobalSetupReportsWhatThePiplDeclares) {
  if (!HasDll()) GTEST_SKIP() << kNoDll;
  const Pipl pipl = ReadPipl();
  TestHost host(EntryPointFunc);
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host.outData.my_version, pipl.Find(FourChar("eVER"))->Word());
  EXPECT_EQ(uint32_t(host.outData.out_flags), pipl.Find(FourChar("eGLO"))->Word());
  EXPECT_EQ(uint32_t(host.outData.out_flags2), pipl.Find(FourChar("eGL2"))->Word());
}

TEST(Dll, ABrokenPiplIsReportedNotRead) {
  // The reader the two tests above trust: a length past the end is refused.
  const uint8_t bytes[] = {1,   0,   0,   0, 0, 0, 1, 0,    0, 0, 'M', 'I', 'B', '8', 'd',
                           'n', 'i', 'k', 0, 0, 0, 0, 0x40, 0, 0, 0,   1,   2,   3,   4};
  Pipl pipl;
  std::string error;
  EXPECT_FALSE(ParsePipl(bytes, sizeof bytes, &pipl, &error));
  EXPECT_NE(error.find("past the end"), std::string::npos) << error;
  std::vector<uint8_t> data;
  EXPECT_FALSE(FindPeResource(std::vector<uint8_t>(bytes, bytes + sizeof bytes), "PIPL", 16000,
                              1033, &data, &error));
}

// Loads the DLL under wine64 as the host would and renders through it.
TEST(Dll, LoadsAndRendersUnderWine) {
  if (!HasDll()) GTEST_SKIP() << kNoDll;
  if (std::string(QM_WINE64).empty()) {
    GTEST_SKIP() << "wine64 was not found when this build was configured: the DLL's smoke run "
                    "is skipped";
  }
  const std::string prefix = std::string(QM_WINE_PREFIX);
  // No display and no .NET or HTML engines: a new prefix would otherwise
  // offer to install them in a dialog that nobody answers.
  const std::string env = "env -u DISPLAY WINEPREFIX='" + prefix +
                          "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  const std::string out =
      testing::TempDir() + "aemapper_smoke_" + std::to_string(getpid()) + ".txt";
  const std::string cmd = env + "timeout 240 '" QM_WINE64 "' '" QM_AEMAPPER_SMOKE "' '" +
                          std::string(QM_AEMAPPER_AEX) + "' > '" + out + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  // The prefix's own server ends with the run, not seconds later.
  std::system((env + "'" QM_WINESERVER "' -k 2>/dev/null").c_str());
  const std::vector<uint8_t> text = ReadFile(out);
  const std::string printed(text.begin(), text.end());
  EXPECT_EQ(rc, 0) << cmd << "\n" << printed;
  EXPECT_NE(printed.find("ok"), std::string::npos) << printed;
}

}  // namespace
