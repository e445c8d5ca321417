// Copy and paste of presets through the clipboard (kept inside the process
// when there is no display), and the clipboard text helpers.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/commdlg.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfvalue.h"
#include "core/cliptext.h"

namespace {

// Keeps two outcomes apart for the checks: a null result reads as "(none)", while text that is
// present but empty reads as "".
std::string ClipboardText() {
  char* text = GetClipboardText();
  std::string s = text ? text : "(none)";
  std::free(text);
  return s;
}

// Pasted presets are detached from the store, so the test owns and deletes them; clearing the list
// leaves no dangling pointers behind.
void FreeAll(Tab<WFPreset*>* list) {
  for (WFPreset* p : *list) delete p;
  list->Clear();
}

class ClipboardTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
    // Text left by an earlier test would break the "(none)" and no-text checks, so the clipboard
    // is emptied before each test.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
  }
  // A preset with one value appended to the user source, in a transaction.
  WFPreset* AddPreset(const char* name, const char* type) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    auto* p = new WFPreset;
    p->SetName(name);
    p->type.Set(type);
    TheWFPStore->Source(WFSRC_USER)->InsertChild(p, -1);
    p->PutStr("label", name, nullptr);
    TheWFPStore->Accept("Add");
    return p;
  }
};

TEST_F(ClipboardTest, TextHelpers) {
  EXPECT_EQ(ClipboardText(), "(none)");
  CopyTextToClipboard("abcd");
  // The z filling shows whether the helper wrote at all. "abcd" with its terminator takes exactly
  // 5 bytes and fits; "abcde" needs 6 and must give an empty string, not a shortened one.
  char buffer[5] = "zzzz";
  EXPECT_EQ(GetClipboardText(buffer, 5), buffer);
  EXPECT_STREQ(buffer, "abcd");
  CopyTextToClipboard("abcde");
  EXPECT_EQ(GetClipboardText(buffer, 5), buffer);
  EXPECT_STREQ(buffer, "");
  CopyTextToClipboard("");
  EXPECT_EQ(ClipboardText(), "");
}

TEST_F(ClipboardTest, CopyAndReadBack) {
  WFPreset* a = AddPreset("Alpha", "Layout");
  WFPreset* b = AddPreset("Beta", "Layout");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* link = WFPreset::NewLinkTo(a);
  link->SetName("Link to Alpha");
  TheWFPStore->Source(WFSRC_USER)->InsertChild(link, -1);
  TheWFPStore->Accept("Add link");

  Tab<WFPreset*> chosen;
  // Beta goes in before the link, and the null between them leaves no gap: index 0 must come back
  // as Beta and index 1 as the link.
  chosen.Add(b);
  chosen.Add(nullptr);  // skipped
  chosen.Add(link);
  Str error;
  ASSERT_EQ(TheWFPStore->CopyPresetsToClipboard(chosen, &error), 1) << error.Text();
  const std::string text = ClipboardText();
  EXPECT_NE(text.find("\"QuillmerePresetType\": \"collection\""), std::string::npos);
  EXPECT_NE(text.find("\"UTCTime\""), std::string::npos);
  // Alpha itself was not chosen, so the link has to carry a copy of its target in the text.
  EXPECT_NE(text.find("\"linkCopy\""), std::string::npos);
  EXPECT_EQ(text.find("\"source\""), std::string::npos);

  Tab<WFPreset*> pasted;
  ASSERT_EQ(TheWFPStore->ReadClipboardPresets(&pasted, &error), 1) << error.Text();
  EXPECT_TRUE(error.IsEmpty()) << error.Text();
  ASSERT_EQ(pasted.Count(), 2);
  EXPECT_EQ(pasted[0]->uid, b->uid);
  EXPECT_STREQ(pasted[0]->name.Text(), "Beta");
  EXPECT_EQ(pasted[0]->store, nullptr);  // detached
  const WFValue* label = pasted[0]->FindValuePtr("label");
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->Text(), "Beta");
  // The pasted link keeps the uid of the original Alpha and also holds the copy that travelled
  // with it.
  EXPECT_EQ(pasted[1]->linkID, a->uid);
  ASSERT_NE(pasted[1]->linkCopy, nullptr);
  EXPECT_STREQ(pasted[1]->linkCopy->name.Text(), "Alpha");
  FreeAll(&pasted);
}

TEST_F(ClipboardTest, NoTextReadsNothing) {
  Tab<WFPreset*> pasted;
  Str error;
  // An empty clipboard is no error: the result is 0, but the message stays empty.
  EXPECT_EQ(TheWFPStore->ReadClipboardPresets(&pasted, &error), 0);
  EXPECT_TRUE(error.IsEmpty());
  EXPECT_EQ(pasted.Count(), 0);
}

TEST_F(ClipboardTest, ForeignTextIsRefused) {
  Tab<WFPreset*> pasted;
  Str error;
  CopyTextToClipboard("just some words");
  EXPECT_EQ(TheWFPStore->ReadClipboardPresets(&pasted, &error), 0);
  EXPECT_STREQ(error.Text(), "Couldn't decode the JSON data");
  // The message from the first refusal must go, or the check for a silent refusal below would see
  // it.
  error.Empty();
  CopyTextToClipboard("{\"QuillmerePresetType\": \"collection\", \"PresetVersion\": 1, \"Presets\": []}");
  EXPECT_EQ(TheWFPStore->ReadClipboardPresets(&pasted, &error), 0);
  EXPECT_TRUE(error.IsEmpty());  // too old: refused without a message
  EXPECT_EQ(pasted.Count(), 0);
}

TEST_F(ClipboardTest, DeepNestingIsAnErrorNotACrash) {
  // Far deeper than any preset text; the reader stops at its depth limit.
  std::string deep = "{\"QuillmerePresetType\": \"collection\", \"Presets\": [";
  // The brackets balance and "]}" closes the outer array and object, so depth is the one reason to
  // refuse this text. The caller gets the general decoding message, not the JSON reader's own.
  deep += std::string(200000, '[') + std::string(200000, ']') + "]}";
  CopyTextToClipboard(deep.c_str());
  Tab<WFPreset*> pasted;
  Str error;
  EXPECT_EQ(TheWFPStore->ReadClipboardPresets(&pasted, &error), 0);
  EXPECT_STREQ(error.Text(), "Couldn't decode the JSON data");
  EXPECT_EQ(pasted.Count(), 0);
}

}  // namespace
