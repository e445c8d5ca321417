// The model catalogue and its configuration files.
#include "ml/nnmodels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ml/tests/mlfixture.h"
#include "ml/tests/nnfixture.h"
#include "platform/dlghook.h"

namespace {
// Holds the report of the latest Read call only, so a test must check it before it reads another
// configuration.
NNUnknownLines unknown;

// Each call overwrites the same cfg.txt. A failed read is recorded without stopping the test, and
// the caller still gets the info as far as it was filled.
NNModelInfo Read(const std::string& text) {
  const std::string path = NNRoot() + "/cfg.txt";
  WriteText(path, text);
  NNModelInfo info;
  // Starts from a fresh value, so that nothing counted in an earlier call can show up in this one.
  unknown = NNUnknownLines();
  EXPECT_TRUE(ReadNNModelConfig(path.c_str(), &info, &unknown));
  return info;
}

std::vector<std::string> boxes;
// Answers IDOK for template -1 and keeps its text; other dialogs get kNoAnswer. A null text is
// stored as empty, because a std::string cannot be built from null.
int RecordBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  boxes.push_back(text ? text : "");
  return IDOK;
}
}  // namespace

TEST(NNModels, ConfigLines) {
  const NNModelInfo m = Read(
      "name \"Corner net\"\n"
      "  # a comment\n"
      "   /also a comment\n"
      "\n"
      "output_name out\n"  // without quotes: empty
      "input_name \"img\"\n"
      "tile_width many\n"  // not a number: the default stays
      "kernel_size 7\n"
      "kernel_size 5\n"  // the last one wins
      "minimum_ampl 0.05\n"
      "Kind 2\n"  // keys are case-sensitive: unknown
      "channel_axis 3\n");
  EXPECT_EQ(m.name, "Corner net");
  EXPECT_EQ(m.outputName, "");
  EXPECT_EQ(m.inputName, "img");
  EXPECT_EQ(m.tileWidth, 128);
  EXPECT_EQ(m.kernelSize, 5);
  EXPECT_DOUBLE_EQ(m.minAmplitude, 0.05);
  // The line "Kind 2" left the field at -1, the value that the list test below counts under both
  // kinds.
  EXPECT_EQ(m.kind, -1);
  EXPECT_EQ(m.channelAxis, 3);
  EXPECT_EQ(unknown.count, 1);
  EXPECT_EQ(unknown.firstLine, 11);
  EXPECT_EQ(unknown.firstText, "Kind 2");
}

TEST(NNModels, ListKindsAndRefusals) {
  // MakeModel puts models below the folder named at that moment, so the name is set before the
  // first call and put back after the last.
  ModelsFolderName() = "ListedModels";  // a list of its own
  MakeModel("a_blip", "name \"Blips\"\nkernel_size 5\nkind 1\n", 0, {});
  MakeModel("b_supv", "name \"Tracker\"\nkernel_size 5\nkind 2\n", 0, {});
  MakeModel("c_both", "name \"Blips\"\nkernel_size 3\n", 0, {});
  MakeModel("d_nokernel", "name \"None\"\n", 0, {});
  MakeModel("e_zero", "name \"Zero\"\nkernel_size 3\nkind 0\n", 0, {});
  // Refused with a log line: values the tiling or histogram cannot take.
  MakeModel("f_even", "name \"Even\"\nkernel_size 4\n", 0, {});
  MakeModel("g_tile", "name \"Tile\"\nkernel_size 3\ntile_width 0\n", 0, {});
  MakeModel("h_ampl", "name \"Ampl\"\nkernel_size 3\nminimum_ampl -0.5\n", 0, {});
  MakeModel("i_neg", "name \"Neg\"\nkernel_size -3\n", 0, {});
  // Values that would overflow the tiling's sums or the histogram's count.
  MakeModel("j_kernel", "name \"Kernel\"\nkernel_size 2147483647\n", 0, {});
  MakeModel("k_tile", "name \"Tile\"\nkernel_size 3\ntile_width 2147483647\n", 0, {});
  MakeModel("l_density", "name \"Density\"\nkernel_size 3\nblip_density 1e300\n", 0, {});
  MakeModel("m_batch", "name \"Batch\"\nkernel_size 3\ntiles_per_batch 100000\n", 0, {});
  MakeModel("n_ampl", "name \"Ampl\"\nkernel_size 3\nminimum_ampl 1e300\n", 0, {});
  MakeModel(".hidden", "name \"Hidden\"\nkernel_size 3\n", 0, {});
  ModelsFolderName() = "NNModels";
  // Must exist before LoadFrom, whose log lines are checked below.
  LogCapture log;
  NNModelList::LoadFrom(NNRoot() + "/ListedModels");
  const std::string logged = log.Text();
  for (const char* name : {"f_even", "g_tile", "h_ampl", "i_neg", "j_kernel", "k_tile", "l_density", "m_batch", "n_ampl"})
    EXPECT_NE(logged.find(std::string("Neural net ") + name + " left out"), std::string::npos) << logged;
  // A configuration without a kernel size is left out silently, unlike the refused values above.
  EXPECT_EQ(logged.find("d_nokernel"), std::string::npos);

  // Kind -1 asks for the whole list, so e_zero counts here although its kind 0 matches neither 1
  // nor 2.
  EXPECT_EQ(NNModelList::CountOfKind(-1), 4);  // a, b, c, e
  // c_both names no kind and so appears under both: a and c here, b and c for kind 2.
  EXPECT_EQ(NNModelList::CountOfKind(1), 2);
  EXPECT_EQ(NNModelList::CountOfKind(2), 2);
  std::vector<std::string> blip, supv;
  for (int i = 0; i < NNModelList::CountOfKind(1); ++i) blip.push_back(NNModelList::NameOfKind(i, 1));
  for (int i = 0; i < NNModelList::CountOfKind(2); ++i) supv.push_back(NNModelList::NameOfKind(i, 2));
  // Sorted so that the test does not depend on the order of the list.
  std::sort(blip.begin(), blip.end());
  std::sort(supv.begin(), supv.end());
  EXPECT_EQ(blip, (std::vector<std::string>{"a_blip", "c_both"}));
  EXPECT_EQ(supv, (std::vector<std::string>{"b_supv", "c_both"}));
  EXPECT_EQ(NNModelList::NameOfKind(-1, -1), "");
  // Kind 1 has two entries, so index 9 is past the end and gives an empty name.
  EXPECT_EQ(NNModelList::NameOfKind(9, 1), "");
  // Being counted is not enough to be found: the model of kind 0 is in the list, yet Find returns
  // null.
  EXPECT_EQ(NNModelList::Find("e_zero"), nullptr);
  ASSERT_NE(NNModelList::Find("c_both"), nullptr);
  EXPECT_EQ(NNModelList::Find("c_both")->kernelSize, 3);
  EXPECT_EQ(NNModelList::Find(""), nullptr);
  for (const char* refused : {"d_nokernel", "f_even", "g_tile", "h_ampl", "i_neg", "j_kernel", "k_tile", "l_density",
                              "m_batch", "n_ampl", ".hidden"})
    EXPECT_EQ(NNModelList::Find(refused), nullptr) << refused;
}

// 50,000 unknown lines are one warning naming the file, the first such line
// and the count, not 50,000 boxes.
TEST(NNModels, UnknownLinesAreOneMessagePerFile) {
  std::string config = "name \"Chatty\"\nkernel_size 3\n";
  for (int i = 0; i < 50000; ++i) config += "unknown_key_" + std::to_string(i) + " 1\n";
  ModelsFolderName() = "ChattyModels";
  MakeModel("chatty", config, 0, {});
  ModelsFolderName() = "NNModels";
  boxes.clear();
  const DialogAnswerHook old = SetDialogAnswerHook(RecordBox);
  NNModelList::LoadFrom(NNRoot() + "/ChattyModels");
  // Put back before the first ASSERT, which would leave the test at once and keep the hook in
  // place for later tests.
  SetDialogAnswerHook(old);
  ASSERT_EQ(boxes.size(), 1u);
  const std::string path = NNRoot() + "/ChattyModels/chatty/nnconfig.txt";
  EXPECT_EQ(boxes[0], "50000 unknown specification lines in neural net configuration " + path +
                          ", the first line 3: unknown_key_0 1");
  // Unknown lines only warn; the model still loads.
  EXPECT_NE(NNModelList::Find("chatty"), nullptr);
}
