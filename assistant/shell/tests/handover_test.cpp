// The event queue, the hand-over lists, trace printing and the command
// line, without windows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "assistant/shell/tests/chatcapture.h"

namespace {

// Takes events until TakePending answers null, the sign of an empty queue, and frees each one,
// since a taken event belongs to its taker. Each becomes "kind:name", with "-" for a missing name,
// so a tick reads "42:-".
std::vector<std::string> Drain(HotStream& q) {
  std::vector<std::string> out;
  while (HotLine* e = q.TakePending()) {
    out.push_back(std::to_string(e->kind) + ":" + (e->name ? e->name : "-"));
    delete e;
  }
  return out;
}

// Nothing is taken between the two sends, so the second event rides on the wake-up of the first
// and the count stays at 1.
TEST(HotStream, TwoQuickEventsMakeOneWakeUpAndComeInOrder) {
  HotStream q;
  q.SendInput("one", 41);
  q.SendInput("two", 41);
  EXPECT_EQ(q.WakeCount(), 1);
  EXPECT_EQ(Drain(q), (std::vector<std::string>{"41:one", "41:two"}));
}

TEST(HotStream, TicksComeOnceAndAfterQueuedEvents) {
  HotStream q;
  q.Tick();
  q.Tick();
  EXPECT_EQ(q.WakeCount(), 1);
  EXPECT_EQ(Drain(q), (std::vector<std::string>{"42:-"}));
  // The Drain above emptied the queue, so a new tick can come. It is sent between "a" and "b" yet
  // comes out after both: a tick does not keep the place at which it was sent.
  q.SendInput("a", 41);
  q.Tick();
  q.SendInput("b", 41);
  EXPECT_EQ(Drain(q), (std::vector<std::string>{"41:a", "41:b", "42:-"}));
}

// The last argument of SendSnoop asks for replacement: a waiting event with the same kind, name
// and value gives way to the new one.
TEST(HotStream, ReplacementKeepsTheNewerOnly) {
  HotStream q;
  q.SendSnoop(7, "A", 3, "old", true);
  q.SendSnoop(7, "A", 3, "new", true);
  HotLine* e = q.TakePending();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->text, "new");
  delete e;
  EXPECT_EQ(q.TakePending(), nullptr);

  // The replaced event was the tail: a later event still links after the
  // new one.
  q.SendInput("x", 41);
  q.SendSnoop(7, "A", 3, "first", true);
  q.SendSnoop(7, "A", 3, "second", true);
  q.SendInput("y", 41);
  // Drain shows no texts, so this proves the order and the count; that the newer text survives was
  // checked above.
  EXPECT_EQ(Drain(q), (std::vector<std::string>{"41:x", "7:A", "41:y"}));
  // Another value, another name or no name is no match.
  q.SendSnoop(7, "A", 3, nullptr, true);
  q.SendSnoop(7, "A", 4, nullptr, true);
  q.SendSnoop(7, "B", 3, nullptr, true);
  q.SendSnoop(7, nullptr, 3, nullptr, true);
  // Two nameless events alike in all else both stay, so the five sent here give five.
  q.SendSnoop(7, nullptr, 3, nullptr, true);
  EXPECT_EQ(Drain(q).size(), 5u);
}

// The producer may send before or after the take begins, and both orders must pass: TakeOneCommand
// on this queue waits for an event, where TakePending would answer null. A missed wake-up shows as
// a hang here, not as a failed check.
TEST(HotStream, AWaitingTakeWakesForAnEventFromAnotherThread) {
  HotStream q;
  std::thread producer([&q] { q.SendInput("late", 41); });
  HotLine* e = q.TakeOneCommand();
  producer.join();
  EXPECT_STREQ(e->name, "late");
  delete e;
}

TEST(HotStream, QueuedEventsAreFreedWithTheQueue) {
  // The count covers the whole process, so it is compared with its value before the queue, not
  // with zero.
  const int64_t before = HotLine::Live();
  {
    // The inner block ends the queue's life before the count is read again, with an event and a
    // tick still untaken.
    HotStream q;
    q.SendSnoop(36, "w", 1, "t", false);
    q.Tick();
  }
  EXPECT_EQ(HotLine::Live(), before);
}

// The first bar ends the first part and the last bar begins the last one; bars between them stay
// in the middle, as in "b|c". With a single bar the rest goes to the middle, and with none the
// whole text is the first part.
TEST(HotLine, SplitAtFirstAndLastBar) {
  struct Case {
    const char* text;
    const char* first;
    const char* middle;
    const char* last;
  };
  const Case cases[] = {
      {"a|b|c|d", "a", "b|c", "d"},
      {"a|b", "a", "b", "(kept)"},
      {"abc", "abc", "(kept)", "(kept)"},
      {"|", "", "", "(kept)"},
      {"||", "", "", ""},
  };
  for (const Case& c : cases) {
    HotLine e(36, nullptr, 0, c.text);
    // The filler tells an output left alone from one set to empty: "|" leaves the last part as it
    // was, while "||" empties it.
    Str first("(kept)"), middle("(kept)"), last("(kept)");
    e.Split(first, middle, last);
    EXPECT_STREQ(first.Text(), c.first) << c.text;
    EXPECT_STREQ(middle.Text(), c.middle) << c.text;
    EXPECT_STREQ(last.Text(), c.last) << c.text;
  }
}

// A wake hook that counts the posts.
int gPosts = 0;
void CountPost(HWND, ChatStream*) { ++gPosts; }

TEST(ChatStream, OneWakeUpPerBatchAndScrollRequests) {
  ChatStream list;
  SetChatWakeHook(CountPost);
  // The list needs an owner that is not null before it posts. The handle 1 is no real window,
  // which does no harm because CountPost ignores it.
  list.Attach(reinterpret_cast<HWND>(1));
  gPosts = 0;
  list.SendLine("one", 1);
  list.SendLine("two", 1);
  EXPECT_EQ(gPosts, 1);
  ChatStream::Entry* chain = list.TakeAll();
  ASSERT_NE(chain, nullptr);
  EXPECT_STREQ(chain->text, "one");
  ASSERT_NE(chain->next, nullptr);
  EXPECT_STREQ(chain->next->text, "two");
  // The second entry goes first because its pointer is read out of the head. Deleting an entry
  // does not free the ones after it.
  delete chain->next;
  delete chain;

  // TakeAll emptied the list, so the next request posts again and the count goes from 1 to 2.
  list.RequestScroll();
  list.RequestScroll();
  list.SendLine("after", 1);  // the scroll's wake-up covers it
  EXPECT_EQ(gPosts, 2);
  int scroll = 0;
  // The scroll comes out beside the entry, through the pointer, and two requests read as 1. The
  // delete frees the line "after".
  delete list.TakeOneCommand(&scroll);
  EXPECT_EQ(scroll, 1);
  list.Detach();
  SetChatWakeHook(nullptr);
}

TEST(ChatStream, ADetachedListDropsWhatItIsSent) {
  ChatStream list;
  list.SendLine("before", 1);
  // On this list TakeOneCommand answers null at once when nothing waits, unlike the one of
  // HotStream.
  EXPECT_EQ(list.TakeOneCommand(), nullptr);
  list.Attach(nullptr);
  list.SendLine("kept", 1);
  // Detaching also discards what was already queued: "kept" is gone at the last take.
  list.Detach();
  list.SendLine("after", 1);
  EXPECT_EQ(list.TakeOneCommand(), nullptr);
}

// A newline ends a line and does not open another, so "one\ntwo\n" gives two lines, but an empty
// text still gives one empty line.
TEST(ShowMessage, LinesOfTheText) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"", {""}},
      {"single", {"single"}},
  };
  for (const Case& c : cases) {
    // The lists and their records are shared by the whole process, so each case clears them first.
    // The first such call also attaches the lists, without which the message would be dropped.
    ClearChatLines();
    ShowMessage(c.text);
    EXPECT_EQ(ConversationLines(), c.lines) << c.text;
  }
}

TEST(ConsolePrint, TabsPartialLinesAndFormFeed) {
  ClearChatLines();
  rclprintf("a\tb\n");
  // Tabs fill up to the next multiple of 8 columns: "a" takes one column and seven blanks follow.
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"a       b"});
  ClearChatLines();
  rclprintf("abc");
  EXPECT_TRUE(ConsoleLines().empty());
  rclprintf("def\nrest");
  // "rest" has no newline yet, so it is held back until ClearChatLines forgets it.
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"abcdef"});
  ClearChatLines();
  rclprintf("\f");
  int scroll = 0;
  // Taken straight from the list, because the records keep entries only and would not show the
  // scroll.
  delete TheConsoleList()->TakeOneCommand(&scroll);
  EXPECT_EQ(scroll, 1);
}

TEST(ConsolePrint, ALongLineSplitsAt8190) {
  ClearChatLines();
  // Each part is below the limit alone. Together they make 10000 characters, so the cut falls 3190
  // characters into the second call and leaves 1810.
  const std::string part(5000, 'x');
  rclprintf("%s", part.c_str());
  rclprintf("%s\n", part.c_str());
  const std::vector<std::string> lines = ConsoleLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 8190u);
  EXPECT_EQ(lines[1].size(), 10000u - 8190u);
}

// One event prints at most what the console keeps, then one line saying
// so; the next event prints again, and printing outside events is not
// counted.
TEST(ConsolePrint, OneEventPrintsNoMoreThanTheConsoleKeeps) {
  // The third pass shows that the count starts anew with each event.
  for (bool inEvent : {true, false, true}) {
    ClearChatLines();
    if (inEvent) ConsoleBeginEvent();
    for (int k = 0; k < kConsoleEventLines + 500; ++k) rclprintf("line %d\n", k);
    if (inEvent) ConsoleEndEvent();
    const std::vector<std::string> lines = ConsoleLines();
    if (!inEvent) {
      EXPECT_EQ(lines.size(), static_cast<size_t>(kConsoleEventLines + 500));
      continue;
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(kConsoleEventLines + 1));
    // Lines are numbered from 0, so the last one kept has the number of the limit less one, and
    // the notice comes after it without displacing it.
    EXPECT_EQ(lines[kConsoleEventLines - 1], "line " + std::to_string(kConsoleEventLines - 1));
    EXPECT_EQ(lines.back(), "(the console shows no more of this request after 10000 lines)");
  }
}

TEST(ConsolePrint, NothingWhileTheConsoleIsClosed) {
  ClearChatLines();
  const int before = ConsoleLinesWritten();
  TheConsoleList()->Detach();
  rclprintf("dropped\n");
  EXPECT_EQ(ConsoleLinesWritten(), before);
  // The helpers attach the lists only once per process, so the test must attach the console again
  // itself, or later tests would find it closed.
  TheConsoleList()->Attach(nullptr);
  EXPECT_TRUE(ConsoleLines().empty());
}

// Each word refused is said once and changes nothing; the others are taken.
TEST(Options, PortPinAndTheRest) {
  struct Case {
    std::vector<const char*> words;
    int port;
    const char* pin;
    int x, y, minimized, console;
    std::vector<const char*> said;  // a piece of each problem said, in order
  };
  // A value is taken whatever it looks like, so "-pin -port" makes the pin "-port". A refused
  // value leaves the earlier one standing, and "-at" takes both numbers or neither.
  const Case cases[] = {
      {{"-port", "5000", "-pin", "ab12"}, 5000, "ab12", 0, 0, 0, 0, {}},
      {{"-l", "5000"}, 5000, "", 0, 0, 0, 0, {}},
      {{"-port", "65535"}, 65535, "", 0, 0, 0, 0, {}},
      {{"-at", "100", "200"}, 0, "", 100, 200, 0, 0, {}},
      {{"-min", "-c", "1"}, 0, "", 0, 0, 1, 1, {}},
      {{"-pin", "-port"}, 0, "-port", 0, 0, 0, 0, {}},
      {{"-port"}, 0, "", 0, 0, 0, 0, {"-port needs a value after it"}},
      {{"-pin"}, 0, "", 0, 0, 0, 0, {"-pin needs a value after it"}},
      {{"-at", "100"}, 0, "", 0, 0, 0, 0, {"-at needs two values after it"}},
      {{"-port", "abc"}, 0, "", 0, 0, 0, 0, {"from 1 to 65535, not \"abc\""}},
      {{"-port", "0"}, 0, "", 0, 0, 0, 0, {"not \"0\""}},
      {{"-port", "70000"}, 0, "", 0, 0, 0, 0, {"not \"70000\""}},
      {{"-port", "-5"}, 0, "", 0, 0, 0, 0, {"not \"-5\""}},
      {{"-port", "5000", "-l", "x1"}, 5000, "", 0, 0, 0, 0, {"-l needs a port number"}},
      {{"-port", ""}, 0, "", 0, 0, 0, 0, {"-port needs a value, not an empty word"}},
      {{"-pin", "ab12", "-pin", ""}, 0, "ab12", 0, 0, 0, 0, {"-pin needs a value, not an empty"}},
      {{"-at", "100", ""}, 0, "", 0, 0, 0, 0, {"-at needs a value, not an empty word"}},
      {{"-min", "", "-c", "1"}, 0, "", 0, 0, 1, 1, {"An empty word (argument 2) was ignored"}},
      {{"-min", "word", "-c", "1"}, 0, "", 0, 0, 1, 1, {"\"word\" is no option of Parlune"}},
      {{"-PORT", "5000", "-c"}, 0, "", 0, 0, 0, 0, {"\"-PORT\" is no", "\"5000\" is", "-c needs"}},
      {{"-min", "--", "-port", "5000"}, 0, "", 0, 0, 1, 0, {"\"-port\" is no", "\"5000\" is"}},
      {{"--", "--"}, 0, "", 0, 0, 0, 0, {"\"--\" is no option of Parlune (it comes after --)"}},
      {{"-at", "-40", "2147483647"}, 0, "", -40, 2147483647, 0, 0, {}},
      {{"-at", "-2147483648", "0"}, 0, "", -2147483647 - 1, 0, 0, 0, {}},
      {{"-at", "-2147483649", "0"}, 0, "", 0, 0, 0, 0, {"not \"-2147483649\""}},
      {{"-c", "1x"}, 0, "", 0, 0, 0, 0, {"-c needs a whole number, not \"1x\""}},
      {{"-c", "-"}, 0, "", 0, 0, 0, 0, {"not \"-\""}},
      {{"-at", "12", "3e2"}, 0, "", 0, 0, 0, 0, {"-at needs two whole numbers, not \"3e2\""}},
      {{"-at", "2147483648", "5"}, 0, "", 0, 0, 0, 0, {"not \"2147483648\""}},
      {{"-at", " 7", "5"}, 0, "", 0, 0, 0, 0, {"not \" 7\""}},
  };
  for (const Case& c : cases) {
    // The program name fills place 0, which is why the empty word after "-min" is reported as
    // argument 2.
    std::vector<char*> argv{const_cast<char*>("parlune")};
    for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
    ParluneOptions o;
    ParseParluneOptions(static_cast<int>(argv.size()), argv.data(), &o);
    const std::string what = testing::PrintToString(c.words);
    EXPECT_EQ(o.port, c.port) << what;
    EXPECT_STREQ(o.pin.Text(), c.pin) << what;
    EXPECT_EQ(o.x, c.x) << what;
    EXPECT_EQ(o.y, c.y) << what;
    EXPECT_EQ(o.minimized, c.minimized) << what;
    EXPECT_EQ(o.console, c.console) << what;
    // No case may set a run file, not even the stray "word".
    EXPECT_TRUE(o.runFile.IsEmpty()) << what;
    EXPECT_EQ(o.problems.size(), c.said.size())
        << what << ": " << testing::PrintToString(o.problems);
    // The loop below indexes the problems by the expected count, so it must not run when fewer
    // were said.
    if (o.problems.size() != c.said.size()) continue;
    for (size_t k = 0; k < c.said.size(); ++k)
      EXPECT_NE(o.problems[k].find(c.said[k]), std::string::npos) << what << ": " << o.problems[k];
  }
}

}  // namespace
