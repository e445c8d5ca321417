// The terms document's text as the window shows it, and the window itself.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/rtftext.h"
#include "app/termswindow.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "testing/testutil.h"

namespace {

TEST(RtfPlainText, KeepsTheTextAndLeavesTheTablesOut) {
  const struct {
    const char* rtf;
    const char* text;
  } kCases[] = {
      {R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}{\colortbl;\red0\green0\blue0;}\f0 Hello\par World})",
       "Hello\nWorld"},
      {R"({\rtf1 {\b Bold} and {\i italic}\line next\tab col})", "Bold and italic\nnext\tcol"},
      {R"({\rtf1{\*\generator Writer;}{\info{\title T}}Body})", "Body"},
      // Windows-1252 bytes, Unicode with its fallback, escapes, quotes.
      {R"({\rtf1 caf\'e9 \'80 \u8364? \uc2\u8212\'3f\'3f x\{\}\\})", "caf\xc3\xa9 \xe2\x82\xac \xe2\x82\xac "
                                                                       "\xe2\x80\x94 x{}\\"},
      {R"({\rtf1 {\ldblquote}as is{\rdblquote}\~ok})", "\xe2\x80\x9c" "as is" "\xe2\x80\x9d\xc2\xa0ok"},
      // Line ends in the source are not text; a negative \u counts from 65536.
      {"{\\rtf1 one\r\ntwo \\u-4064?}", "onetwo \xef\x80\xa0"},
      // Broken input: a cut \' escape, an unmatched close, a cut control word.
      {R"({\rtf1 a\'4)", "a"},
      {R"(}}x{\rtf1 y)", "xy"},
      {R"({\rtf1 z\)", "z"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, RtfPlainText(c.rtf)) << c.rtf;
}

TEST(RtfPlainText, GroupsTooDeepAreLeftOutWithoutGrowing) {
  std::string deep = "{\\rtf1 top";
  for (int i = 0; i < 100000; ++i) deep += "{x";
  deep += "}";
  EXPECT_EQ("top" + std::string(62, 'x'), RtfPlainText(deep));
}

class TermsWindow : public WindowTest {};

TEST_F(TermsWindow, ShowsTheDocumentsTextAndNothingForAnUnreadableFile) {
  const std::string dir = MakeTempDir("terms");
  const std::string path = dir + "/Product License Agreement.rtf";
  std::ofstream(path) << R"({\rtf1{\fonttbl{\f0 X;}}First clause.\par Second clause.})";
  HWND w = ShowTermsWindow(path.c_str());
  ASSERT_NE(nullptr, w);
  EXPECT_TRUE(IsWindowVisible(w));
  char title[64] = {};
  GetWindowText(w, title, sizeof title);
  EXPECT_STREQ(kTermsWindowTitle, title);
  char text[128] = {};
  GetWindowText(GetWindow(w, GW_CHILD), text, sizeof text);
  EXPECT_STREQ("First clause.\nSecond clause.", text);
  DestroyWindow(w);

  std::ofstream(dir + "/empty.rtf") << R"({\rtf1{\fonttbl{\f0 X;}}\par })";
  for (const std::string& bad : {dir + "/missing.rtf", dir + "/empty.rtf", dir})
    EXPECT_EQ(nullptr, ShowTermsWindow(bad.c_str())) << bad;
}

}  // namespace
