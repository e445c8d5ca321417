// The shipped rules typed as a user types them, against the synthetic main
// program of the window tests: the ground rules of the data folder, speech
// off, and the assistant's answer lines to each sentence.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/procs/tests/wincalls.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"
#include "core/base/folders.h"

class Sentences : public WinCalls {
 protected:
  using Lines = std::vector<std::string>;

  void SetUp() override {
    WinCalls::SetUp();
    char* const saved = AppFolder;
    AppFolder = const_cast<char*>(QM_GROUND_RULES_DIR);
    w.StartupLogic();
    AppFolder = saved;
    w.speechOn = 0;
  }
  // The assistant's answer lines to a typed sentence.
  Lines Type(const char* sentence) {
    ClearChatLines();
    w.ProcessHot(new HotLine(kHotTyped, sentence, 0, nullptr));
    Lines answers;
    for (const std::string& l : ConversationLines())
      if (l.rfind("You ", 0) != 0) {
        // The lines after an answer's first (an interpretation's blank line)
        // have no lead.
        const size_t lead = l.find(": ");
        answers.push_back(lead == std::string::npos ? l : l.substr(lead + 2));
      }
    return answers;
  }
  // A sentence and the answer lines it must get.
  struct Typed {
    const char* typed;
    Lines said;
  };
  // Each sentence typed in turn, its answer checked.
  template <size_t N>
  void ExpectSaid(const Typed (&cases)[N]) {
    for (const Typed& c : cases) EXPECT_EQ(Type(c.typed), c.said) << c.typed;
  }
  // Whether an answer is one rule's name: "rule" and its number.
  static bool IsRuleName(const std::string& answer) {
    return answer.size() > 4 && answer.rfind("rule", 0) == 0 &&
           answer.find_first_not_of("0123456789", 4) == std::string::npos;
  }
  // The number of the rule a definition made ("?" when it made none).
  std::string RuleNumber(const char* definition) {
    const Lines made = Type(definition);
    return made.size() == 1 && IsRuleName(made[0]) ? made[0].substr(4) : std::string("?");
  }
  // Whether a definition answered with the name of the one rule it made.
  testing::AssertionResult MadeOneRule(const std::string& definition) {
    const Lines made = Type(definition.c_str());
    if (made.size() == 1 && IsRuleName(made[0])) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << definition << "\" answered " << testing::PrintToString(made);
  }
  // The answer lines to a typed sentence, each ended by a line feed.
  std::string Joined(const std::string& typed) {
    std::string all;
    for (const std::string& l : Type(typed.c_str())) all += l + "\n";
    return all;
  }
  // A note of the main program as the snooping link queues it.
  void Note(int kind, int value, const char* text = "") {
    ClearChatLines();
    w.ProcessHot(new HotLine(kind, "", value, text));
  }
};
