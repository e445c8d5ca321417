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
  // The number of the rule a definition made ("?" when it made none).
  std::string RuleNumber(const char* definition) {
    const Lines made = Type(definition);
    return made.size() == 1 && made[0].rfind("rule", 0) == 0 ? made[0].substr(4) : std::string("?");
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
