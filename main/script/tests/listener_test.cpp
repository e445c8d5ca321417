// The listener's byte handling without sockets: the tokenizer, the PIN
// line, the stack words and the reply encoding.
#include "script/listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "script/listenersnoop.h"
#include "script/listenerwords.h"
#include "testing/threadless.h"

namespace {

// Feeds the bytes as a connection does after its PIN, running the words on
// this thread; returns what the connection would have sent.
std::string Feed(ListenerClient* c, const std::string& bytes, size_t chunk = 0) {
  ListenerTokenizer tok(c);
  auto run = [c](int code, int) { ListenerDispatchCommand(c, nullptr, code); };
  auto end = [c] { c->out += "\r\n"; };
  if (!chunk) chunk = bytes.size();
  for (size_t k = 0; k < bytes.size(); k += chunk) tok.Feed(bytes.data() + k, std::min(chunk, bytes.size() - k), run, end);
  std::string out = c->out;
  c->out.clear();
  return out;
}

std::string Feed(const std::string& bytes, size_t chunk = 0) {
  ListenerClient c;
  return Feed(&c, bytes, chunk);
}

TEST(ListenerTokenizerTest, LinesGiveTheirReplies) {
  const std::string longToken(1500, 'A');
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"values then DEPTH", "1 2.5 \"a b\" DEPTH\n", "3 \r\n"},
      {"an empty line", "\n", "\r\n"},
      {"a lower-case word", "depth\n", "BADCMD \r\n"},
      {"a word not in the table", "DEPTHX 1 DEPTH\n", "BADCMD 1 \r\n"},
      {"a named constant", "SHOT_START RETRIEVE1\n", "2 \r\n"},
      {"integer and double", "-3 RETRIEVE1 2.5 RETRIEVE1\n", "-3 2.500000000000000e+00 \r\n"},
      {"a token that is not a number", "_x RETRIEVE1 DEPTH\n", "BADARG 0 \r\n"},
      {"an integer out of range", "99999999999 RETRIEVE1 DEPTH\n", "BADARG 0 \r\n"},
      {"a double out of range", "1.0e999 RETRIEVE1 DEPTH\n", "BADARG 0 \r\n"},
      {"escaped quote", "\"a\\\"b\" RETRIEVE1\n", "\"a\\\"b\" \r\n"},
      {"two backslashes before the closing quote", "\"x\\\\\" RETRIEVE1\n", "\"x\\\\\" \r\n"},
      {"escaped line feed and backspace", "\"a\\nb\\bc\" RETRIEVE1\n", "\"a\\nb\\bc\" \r\n"},
      {"a line feed inside quotes", "\"a\nb\" RETRIEVE1\n", "\"a\\nb\" \r\n"},
      {"other escapes stay", "\"a\\tb\" RETRIEVE1\n", "\"a\\\\tb\" \r\n"},
      {"backspace erases", "12\b3 RETRIEVE1\n", "13 \r\n"},
      {"high bytes are token bytes", "\"\xc3\xa9\" RETRIEVE1\n", "\"\xc3\xa9\" \r\n"},
      {"two lines", "1\n2 DEPTH\n", "\r\n2 \r\n"},
      {"DUPL1 on an empty stack", "DUPL1 POP1 DEPTH\n", "BADCMD 0 \r\n"},
      {"DUPL1 copies", "\"s\" DUPL1 DEPTH RETRIEVE1 RETRIEVE1\n", "2 \"s\" \"s\" \r\n"},
      {"RETRIEVE1 on an empty stack", "RETRIEVE1 DEPTH\n", "0 \r\n"},
      {"CLEARSTACK", "1 2 3 CLEARSTACK DEPTH\n", "0 \r\n"},
      {"a long string comes back whole", "\"" + longToken + "\" RETRIEVE1\n", "\"" + longToken + "\" \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Feed(c.in), c.out);
    EXPECT_EQ(Feed(c.in, 1), c.out) << "byte by byte";
  }
}

// A number is taken whole and inside its type's range, or not at all: a
// refused one answers "BADARG " and leaves a refused item, never 0 or the
// prefix it starts with.
TEST(ListenerTokenizerTest, NumbersAreTakenWholeOrRefused) {
  struct Case {
    const char* token;
    int kind;  // kItemNone: refused
    double value;
  } cases[] = {
      {"0", kItemInt, 0},
      {"-0", kItemInt, 0},
      {"+7", kItemInt, 7},
      {"007", kItemInt, 7},
      {"2147483647", kItemInt, 2147483647.0},
      {"-2147483648", kItemInt, -2147483648.0},
      {"2.5", kItemDouble, 2.5},
      {"-.5", kItemDouble, -0.5},
      {"5.", kItemDouble, 5},
      {"1.5e3", kItemDouble, 1500},
      {"1.0E-300", kItemDouble, 1.0e-300},
      {"2.2250738585072014e-308", kItemDouble, 2.2250738585072014e-308},  // the least normal
      {"-1.7976931348623157e308", kItemDouble, -1.7976931348623157e308},
      {"2147483648", kItemNone, 0},
      {"-2147483649", kItemNone, 0},
      {"99999999999999999999", kItemNone, 0},
      {"1e999", kItemNone, 0},  // an integer token with a tail
      {"1e5", kItemNone, 0},
      {"0x10", kItemNone, 0},
      {"12abc", kItemNone, 0},
      {"1-2", kItemNone, 0},
      {"--1", kItemNone, 0},
      {"-", kItemNone, 0},
      {"_x", kItemNone, 0},
      {"1.5e999", kItemNone, 0},
      {"-1.0e309", kItemNone, 0},
      {"1.0e-320", kItemNone, 0},  // subnormal: most of its digits lost
      {"1.0e-400", kItemNone, 0},
      {"2.5x", kItemNone, 0},
      {"1.2.3", kItemNone, 0},
      {".", kItemNone, 0},
      {"0x1.8p1", kItemNone, 0},
      {"-inf.", kItemNone, 0},
      {"+nan.0", kItemNone, 0},
      {"-.e5", kItemNone, 0},
  };
  for (const Case& k : cases) {
    ListenerClient c;
    const std::string reply = Feed(&c, std::string(k.token) + " ");
    ASSERT_EQ(c.stack.size(), 1u) << k.token;
    const StackItem& item = c.stack.back();
    EXPECT_EQ(item.kind, k.kind) << k.token;
    // A value answers nothing: the word that takes it answers for both.
    EXPECT_EQ(reply, "") << k.token;
    if (k.kind == kItemNone) EXPECT_EQ(Feed(&c, "RETRIEVE1 "), "BADARG ") << k.token;
    if (k.kind == kItemInt) EXPECT_EQ(item.i, static_cast<int>(k.value)) << k.token;
    if (k.kind == kItemDouble) EXPECT_EQ(item.d, k.value) << k.token;
  }
}

// A string is kept whole up to its bound and refused whole past it, never
// cut: a cut path names another file. A refused value keeps its place, so
// the word after it cannot take the value below for its own.
TEST(ListenerTokenizerTest, LongTokensAreKeptWholeOrRefused) {
  struct Case {
    std::string token;
    const char* reply;
    int kind;  // of the top item, kItemNone for nothing pushed
    size_t length;
  } cases[] = {
      {"\"" + std::string(1100, 'p') + "\"", "", kItemString, 1100},
      {"\"" + std::string(4000, 'p') + "\"", "", kItemString, 4000},
      {"\"" + std::string(kListenerMaxString, 'p') + "\"", "", kItemString, kListenerMaxString},
      {"\"" + std::string(kListenerMaxString + 1, 'p') + "\"", "", kItemNone, 0},
      {"\"" + std::string(kListenerMaxString + 1, '\n') + "\"", "", kItemNone, 0},
      {std::string(kListenerMaxToken + 1, '7'), "", kItemNone, 0},
      {std::string(kListenerMaxToken + 1, 'D'), "BADCMD ", -1, 0},
  };
  for (const Case& k : cases) {
    for (size_t chunk : {size_t{0}, size_t{1000}}) {
      ListenerClient c;
      ListenerPushString(&c, "below");
      EXPECT_EQ(Feed(&c, k.token + " ", chunk), k.reply) << k.token.size();
      if (k.kind < 0) {
        EXPECT_EQ(c.stack.size(), 1u) << "a word pushes nothing";
        continue;
      }
      ASSERT_EQ(c.stack.size(), 2u) << k.token.size();
      EXPECT_EQ(c.stack.back().kind, k.kind) << k.token.size();
      EXPECT_EQ(c.stack.back().text.size(), k.length) << k.token.size();
      EXPECT_EQ(ListenerStackString(&c, 1).size(), k.length);
      EXPECT_EQ(c.out, k.kind == kItemString ? "" : "BADARG ") << "no reader takes a refused value";
    }
  }
  // All the strings of one stack are bounded together.
  ListenerClient c;
  const std::string big = "\"" + std::string(kListenerMaxString, 's') + "\" ";
  std::string line;
  for (size_t n = 0; n < kListenerMaxStackText / kListenerMaxString; ++n) line += big;
  EXPECT_EQ(Feed(&c, line + big + "DEPTH\n"),
            "BADARG " + std::to_string(kListenerMaxStackText / kListenerMaxString) + " \r\n");
  EXPECT_EQ(Feed(&c, "CLEARSTACK " + big + "DEPTH\n"), "1 \r\n") << "cleared, the stack takes strings again";
}

// A reply string is whole up to the bound on the strings the listener
// takes, counted as the client reads them however many escapes it needs,
// and refused past it, never cut.
TEST(ListenerTokenizerTest, AReplyStringIsWholeOrRefused) {
  const size_t bound = kListenerMaxString;
  struct Case {
    std::string text;
    bool whole;
  } cases[] = {
      {std::string(2000, 'a'), true},
      {std::string(bound, 'a'), true},
      {std::string(bound, '\n'), true},  // sent as twice as many bytes
      {"a" + std::string(bound - 1, '\\'), true},
      {std::string(bound + 1, 'a'), false},
      {std::string(bound + 1, '\n'), false},
      {"\"" + std::string(bound, '"'), false},
  };
  for (const Case& k : cases) {
    ListenerClient c;
    ListenerSendString(&c, k.text);
    if (!k.whole) {
      EXPECT_EQ(c.out, "BADARG ") << k.text.size();
      continue;
    }
    // What the client reads back is the text itself.
    ListenerClient back;
    const std::string line = c.out + "DEPTH\n";
    EXPECT_EQ(Feed(&back, line), "1 \r\n") << k.text.size();
    ASSERT_EQ(back.stack.size(), 1u);
    EXPECT_TRUE(back.stack[0].text == k.text)
        << k.text.size() << " bytes came back as " << back.stack[0].text.size();
  }
  // A line of escapes past the old cut, through the stack and back.
  ListenerClient c;
  std::string escaped;
  for (int k = 0; k < 40000; ++k) escaped += "\\n";
  const std::string reply = Feed(&c, "\"" + escaped + "END\" RETRIEVE1\n");
  EXPECT_EQ(reply, "\"" + escaped + "END\" \r\n") << reply.size() << " bytes";
}

TEST(ListenerTokenizerTest, TheStackStopsAtItsLimit) {
  ListenerClient c;
  std::string line;
  for (size_t k = 0; k < kListenerMaxStack; ++k) line += "1 ";
  EXPECT_EQ(Feed(&c, line + "\n"), "\r\n");
  EXPECT_EQ(Feed(&c, "2 3 DEPTH\n"), "BADARG BADARG " + std::to_string(kListenerMaxStack) + " \r\n");
}

// A reply to a client that has gone fails quietly, however often it is
// tried: no broken-pipe signal ends the program.
TEST(ListenerFlushTest, SendingToAClosedPeerFailsWithoutASignal) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  close(fds[1]);
  ListenerClient c;
  c.socket = fds[0];
  for (int k = 0; k < 3; ++k) {
    c.out = "1 \r\n";
    EXPECT_FALSE(ListenerFlush(&c));
  }
  close(fds[0]);
}

// Only a listening socket that is gone or unusable ends the accept loop:
// an aborted connection, a shortage or a network error the kernel passes
// on from the connection being accepted leaves the port listening.
TEST(ListenerAcceptTest, OnlyABrokenListeningSocketEndsListening) {
  struct Case {
    int error;
    bool ends;
  };
  const Case cases[] = {
      {EBADF, true},     {EINVAL, true},      {ENOTSOCK, true},    {EFAULT, true},       {EINTR, false},
      {ECONNABORTED, false}, {EMFILE, false}, {ENFILE, false},     {ENOBUFS, false},     {ENOMEM, false},
      {EPROTO, false},   {EPERM, false},      {EAGAIN, false},     {ENETDOWN, false},    {ENOPROTOOPT, false},
      {EHOSTDOWN, false}, {ENONET, false},    {EHOSTUNREACH, false}, {EOPNOTSUPP, false}, {ENETUNREACH, false},
      {ETIMEDOUT, false}, {ECONNRESET, false}, {ENOSYS, true},
  };
  for (const Case& k : cases) EXPECT_EQ(ListenerAcceptErrorEnds(k.error), k.ends) << "errno " << k.error;
}

// A client that stops calling SNOOP keeps only the newest notes.
TEST(ListenerNotesTest, AFullQueueDropsTheOldestNote) {
  ListenerClient c;
  for (size_t k = 0; k < kListenerMaxNotes + 5; ++k) ListenerEnqueueNote(&c, static_cast<int64_t>(k), nullptr, 4, "n");
  ASSERT_EQ(c.notes.size(), kListenerMaxNotes);
  EXPECT_EQ(c.notes.front().value, 5);
  EXPECT_EQ(c.notes.back().value, static_cast<int64_t>(kListenerMaxNotes + 4));
}

TEST(ListenerStackTest, ReadersAnswerBadargAndNeutralValues) {
  ListenerClient c;
  ListenerPushInt(&c, 7);
  ListenerPushString(&c, "s");
  EXPECT_EQ(ListenerStackString(&c, 1), "s");
  EXPECT_EQ(ListenerStackInt(&c, 2), 7);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(ListenerStackInt(&c, 1), 0);
  EXPECT_EQ(ListenerStackDouble(&c, 2), 0.0);
  EXPECT_EQ(ListenerStackString(&c, 3), "");
  EXPECT_EQ(ListenerStackWindow(&c, 0), nullptr);
  EXPECT_EQ(c.out, "BADARG BADARG BADARG BADARG ");
  ListenerPop(&c, 5);
  EXPECT_TRUE(c.stack.empty());
}

TEST(ListenerPinTest, TheLineEndsAtItsLineFeedAndMatchesExactly) {
  struct Case {
    const char* what;
    std::string bytes;
    bool matches;
    size_t used;
  } cases[] = {
      {"the PIN", "Ab_.9\nDEPTH\n", true, 6},
      {"carriage return ignored", "Ab_.9\r\n", true, 7},
      {"backspace erases", "Ab_.8\b9\n", true, 8},
      {"the PIN and more", "Ab_.9x\n", false, 7},
      {"a prefix", "Ab_.\n", false, 5},
      {"case counts", "ab_.9\n", false, 6},
      {"empty", "\n", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListenerPinLine whole;
    EXPECT_EQ(whole.Feed(c.bytes.data(), c.bytes.size()), c.used);
    ASSERT_TRUE(whole.done());
    EXPECT_EQ(whole.Matches("Ab_.9"), c.matches);
    ListenerPinLine split;
    size_t used = 0;
    for (size_t k = 0; k < c.bytes.size() && !split.done(); ++k) used += split.Feed(c.bytes.data() + k, 1);
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(split.Matches("Ab_.9"), c.matches);
  }
  ListenerPinLine unfinished;
  unfinished.Feed("Ab_.9", 5);
  EXPECT_FALSE(unfinished.done());
  // An empty PIN admits nobody.
  ListenerPinLine blank;
  blank.Feed("\n", 1);
  EXPECT_FALSE(blank.Matches(""));
}

TEST(ListenerWordsTest, CommandsKeepTheirCodesAndConstantsPushTheirs) {
  struct Case {
    const char* word;
    int code, flags;
  } cases[] = {
      {"LOCK", 0, 1}, {"BEGIN", 5, 2}, {"DEPTH", 32, 1}, {"FRAME", 80, 2}, {"PLURESPONSE", 240, 1},
      {"IDNO", 7, 3}, {"SHOT_START", 2, 3}, {"PREF_FOLDER_PREPSETLIB", 12, 3}, {"MESH_UATTR", 52, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const ListenerNameEntry* e = FindListenerWord(c.word);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->flags, c.flags);
  }
  for (int i = 0; i < kListenerNameCount; ++i) EXPECT_EQ(FindListenerWord(kListenerNames[i].name), &kListenerNames[i]);
  for (int i = 0; i < kListenerCommandCount; ++i) EXPECT_EQ(kListenerNames[i].code, i);
  EXPECT_EQ(FindListenerWord("shot_start"), nullptr);
  EXPECT_EQ(FindListenerWord(""), nullptr);
}

// With no thread to accept on it (an address-space limit) no port is held
// open and the failure's reason comes back; before, the acceptor's start
// ended the program.
TEST(ListenerStartTest, NoThreadToAcceptIsAFailedStartWithItsReason) {
  EXPECT_EQ(RunWithoutThreads([] {
              int error = 0;
              return OpenListenerSocket(0, "1234", &error) == 0 && error == EAGAIN;
            }),
            "refused and said");
}

// A connection the listener cannot serve (no thread to be had for it: an
// address-space limit here, a user's process limit alike) is closed, and
// the error log file says so as it happens, not only once the log is
// flushed at the end.
TEST(ListenerStartTest, AConnectionWithoutAThreadIsSaidInTheErrorLog) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string file = MakeTempDir("connlog") + "/log.txt";
    ErrorLog log;
    ErrorLog::InitAt(&log, file.c_str(), false);
    TheErrorLog = &log;
    int error = 0;
    if (!OpenListenerSocket(0, "1234", &error)) _exit(20);
    // The listener's own thread runs; every thread after it is refused.
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0 ||
        pthread_attr_setstacksize(&attr, size_t{1} << 30) != 0 ||
        pthread_setattr_default_np(&attr) != 0)
      _exit(21);
    HoldAddressSpace(size_t{64} << 20);
    for (int connection = 0; connection < 2; ++connection) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(ListenerPort()));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(22);
      pollfd p{fd, POLLIN, 0};
      char c;
      if (poll(&p, 1, 20000) != 1 || read(fd, &c, 1) != 0) _exit(23);  // closed, not served
      close(fd);
    }
    const std::string said = ReadTextFile(file);
    const size_t first = said.find("could not serve a connection");
    _exit(first == std::string::npos                                                  ? 24
          : said.find("could not serve a connection", first + 1) == std::string::npos ? 25
                                                                                      : 0);
  }
  const int status = WaitForChild(child, 60);
  EXPECT_EQ(status, 0) << (status == 24
                               ? "the error log file does not say the connection was not served"
                           : status == 25 ? "the second connection was not said"
                                          : "");
}

}  // namespace
