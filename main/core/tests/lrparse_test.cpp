#include "core/lrparse.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

// The driver sees script values only through the context; this toy value
// carries a kind, a line, a text and its reference count.
class TmsRef {
public:
  int kind = 0;
  int line = 0;
  std::string text;
  int refs = 0;
};

namespace {

// Token codes of the toy grammars.
constexpr int NUM = 1, PLUS = 2, SEMI = 3, END = kLrEndOfInput, BAD = 99;

// Grammar A, a list of sums each ended by ";":
//   2: P -> L      3: L -> (empty)   4: L -> L E ;
//   5: E -> NUM    6: E -> E + NUM
// P is accepted by the default action of its state, so the end of the input
// is only ever looked at, never shifted.
constexpr int P = -1, L = -2, E = -3;
const LrAction kListActions[] = {
    /* 0 */ {L, 1}, {P, 2}, {0, 3},
    /* 3 */ {NUM, 3}, {E, 4}, {0, 2},
    /* 6 */ {0, 1},
    /* 7 */ {0, 5},
    /* 8 */ {SEMI, 5}, {PLUS, 6}, {0, -1},
    /* 11 */ {0, 4},
    /* 12 */ {NUM, 7}, {0, -1},
    /* 14 */ {0, 6},
};
const int kListRows[] = {0, 3, 6, 7, 8, 11, 12, 14};
const LrRule kListRules[] = {{0, 0}, {0, 0}, {1, P}, {0, L}, {3, L}, {1, E}, {3, E}};
const LrTables kList = {kListActions, kListRows, kListRules};

// Grammar A with the go-to on E missing from state 1.
const LrAction kBrokenActions[] = {
    {L, 1}, {P, 2}, {0, 3},  {NUM, 3}, {0, 2}, {0, 1},  {0, 5}, {SEMI, 5},
    {PLUS, 6}, {0, -1}, {0, 4}, {NUM, 7}, {0, -1}, {0, 6},
};
const int kBrokenRows[] = {0, 3, 5, 6, 7, 10, 11, 13};
const LrTables kBroken = {kBrokenActions, kBrokenRows, kListRules};

// Grammar B, which shifts the end of the input:  2: S -> NUM END
constexpr int S = -1;
const LrAction kEndActions[] = {
    /* 0 */ {NUM, 1}, {S, 3}, {0, -1},
    /* 3 */ {END, 2}, {0, -1},
    /* 5 */ {0, 2},
    /* 6 */ {0, 1},
};
const int kEndRows[] = {0, 3, 5, 6};
const LrRule kEndRules[] = {{0, 0}, {0, 0}, {2, S}};
const LrTables kEnd = {kEndActions, kEndRows, kEndRules};

struct Tok {
  int kind;
  const char* text;
  int line;
};

// A context over a fixed token list (the end of the input is added). It
// records what the driver asked of it and owns every value it made.
class ToyContext : public ParseContext {
public:
  ToyContext(const LrTables* grammar, std::vector<Tok> input) : input(std::move(input)) {
    tables = grammar;
  }
  ~ToyContext() override {
    if (token) Release(token);
    if (result) Release(result);
  }

  int ScriptLexNext() override {
    ++lexCalls;
    if (!token) {
      Tok next = pos < input.size() ? input[pos++] : Tok{END, "$", lastLine};
      token = Make(next.kind, next.text);
      token->line = lastLine = next.line;
      token->refs = 1;  // the context's own reference
      trace += "read " + std::string(next.text) + ", ";
      if (next.kind == BAD) ++errorCount;  // the lexer reports its own errors
    }
    return token->kind;
  }

  TmsRef* ReduceAction(int rule) override {
    trace += "reduce " + std::to_string(rule) + ", ";
    auto at = [&](int fromTop) {
      TmsRef* v = values[values.Count() - 1 - fromTop];
      return v ? v : &none;
    };
    std::string text;
    if (tables == &kEnd) {
      text = "S(" + at(1)->text + ")";
    } else {
      switch (rule) {
        case 2: text = "P{" + at(0)->text + "}"; break;
        case 3: text = ""; break;
        case 4: text = at(2)->text + "[" + at(1)->text + "]"; break;
        case 5: text = at(0)->text; break;
        case 6: text = "(" + at(2)->text + "+" + at(0)->text + ")"; break;
      }
    }
    return Make(0, text);  // the driver takes the first reference
  }

  void SyntaxError(const char* text) override {
    errors.push_back(std::string(text) + " @" + std::to_string(line));
    ++errorCount;
  }

  void AddRef(TmsRef* value) override { ++value->refs; }
  void Release(TmsRef* value) override {
    EXPECT_GT(value->refs, 0) << "released too often: " << value->text;
    --value->refs;
  }
  int KindOf(const TmsRef* value) const override { return value->kind; }
  int LineOf(const TmsRef* value) const override { return value->line; }

  // References still held besides the context's token and the result.
  int StrayRefs() const {
    int stray = 0;
    for (const auto& v : made)
      stray += v->refs - (v.get() == token) - (v.get() == result);
    return stray;
  }

  std::string trace;
  std::vector<std::string> errors;
  int lexCalls = 0;

private:
  TmsRef* Make(int kind, const std::string& text) {
    made.push_back(std::make_unique<TmsRef>());
    made.back()->kind = kind;
    made.back()->text = text;
    return made.back().get();
  }

  TmsRef none;  // stands in for the null value under the first state
  std::vector<Tok> input;
  size_t pos = 0;
  int lastLine = 1;
  std::vector<std::unique_ptr<TmsRef>> made;
};

Tok Num(const char* text, int line = 1) { return {NUM, text, line}; }
Tok Plus(int line = 1) { return {PLUS, "+", line}; }
Tok Semi(int line = 1) { return {SEMI, ";", line}; }

TEST(ParseTableDriven, AcceptsAndBuildsTheResult) {
  struct Case {
    std::vector<Tok> input;
    const char* result;
  } cases[] = {
      {{}, "P{}"},
      {{Num("1"), Semi()}, "P{[1]}"},
      {{Num("1"), Plus(), Num("2"), Semi(), Num("3"), Semi()}, "P{[(1+2)][3]}"},
      {{Num("1"), Plus(), Num("2"), Plus(), Num("3"), Semi()}, "P{[((1+2)+3)]}"},
  };
  for (const Case& c : cases) {
    ToyContext ctx(&kList, c.input);
    ParseTableDriven(&ctx);
    EXPECT_EQ(ctx.errorCount, 0);
    ASSERT_NE(ctx.result, nullptr) << c.result;
    EXPECT_EQ(ctx.result->text, c.result);
    EXPECT_EQ(ctx.result->refs, 1);  // the reference taken for the result
    EXPECT_EQ(ctx.StrayRefs(), 0) << c.result;
    EXPECT_EQ(ctx.values.Count(), 0);
  }
}

TEST(ParseTableDriven, EmptyScriptNeedsOnlyDefaultActions) {
  ToyContext ctx(&kList, {});
  ParseTableDriven(&ctx);
  EXPECT_EQ(ctx.trace, "read $, reduce 3, reduce 2, ");
  ASSERT_NE(ctx.result, nullptr);
  EXPECT_EQ(ctx.result->text, "P{}");
  // Never shifted: the end of the input is still the context's alone.
  ASSERT_NE(ctx.token, nullptr);
  EXPECT_EQ(ctx.token->refs, 1);
}

TEST(ParseTableDriven, ReductionsKeepTheLookahead) {
  ToyContext ctx(&kList, {Num("1"), Plus(), Num("2"), Semi()});
  ParseTableDriven(&ctx);
  // Each token is read once; after every reduction the same token decides.
  EXPECT_EQ(ctx.trace,
            "read 1, reduce 3, read +, reduce 5, read 2, read ;, reduce 6, "
            "read $, reduce 4, reduce 2, ");
  ASSERT_NE(ctx.result, nullptr);
  EXPECT_EQ(ctx.result->text, "P{[(1+2)]}");
}

TEST(ParseTableDriven, EndOfInputStaysCurrentAfterItsShift) {
  ToyContext ctx(&kEnd, {Num("7", 3)});
  ParseTableDriven(&ctx);
  EXPECT_EQ(ctx.trace, "read 7, read $, reduce 2, ");
  EXPECT_EQ(ctx.lexCalls, 4);  // shift, shift, reduce, accept
  ASSERT_NE(ctx.token, nullptr);
  EXPECT_EQ(ctx.token->kind, END);
  EXPECT_EQ(ctx.token->refs, 1);
  EXPECT_EQ(ctx.line, 3);
  ASSERT_NE(ctx.result, nullptr);
  EXPECT_EQ(ctx.result->text, "S(7)");
  EXPECT_EQ(ctx.StrayRefs(), 0);
}

TEST(ParseTableDriven, ReportsEachSyntaxErrorOnce) {
  struct Case {
    const char* name;
    const LrTables* grammar;
    std::vector<Tok> input;
    const char* error;
  } cases[] = {
      {"missing ;", &kList, {Num("1", 1), Num("2", 2)}, "Syntax error (no shift or reduce) @1"},
      {"end too early", &kList, {Num("1", 4)}, "Syntax error (no shift or reduce) @4"},
      {"dangling +", &kList, {Num("1", 1), Plus(2), Semi(3)},
       "Syntax error (no shift or reduce) @2"},
      {"nothing to shift", &kEnd, {Semi(5)}, "Syntax error (no shift or reduce) @0"},
      // The list's state accepts on any lookahead that cannot continue it.
      {"text after the end", &kList, {Num("1", 1), Semi(1), Plus(3), Num("2", 3)},
       "Syntax error (no shift or reduce) @3"},
      {"missing go-to", &kBroken, {Num("1", 6), Semi(6)}, "Syntax (no shift after reduce) @6"},
  };
  for (const Case& c : cases) {
    ToyContext ctx(c.grammar, c.input);
    ParseTableDriven(&ctx);
    ASSERT_EQ(ctx.errors.size(), 1u) << c.name;
    EXPECT_EQ(ctx.errors[0], c.error) << c.name;
    EXPECT_EQ(ctx.errorCount, 1) << c.name;
    EXPECT_EQ(ctx.result, nullptr) << c.name;
    EXPECT_EQ(ctx.StrayRefs(), 0) << c.name;  // every stacked value released
    EXPECT_EQ(ctx.values.Count(), 0) << c.name;
  }
}

TEST(ParseTableDriven, LexerErrorStopsTheParse) {
  ToyContext ctx(&kList, {Num("1"), Semi(), {BAD, "?", 2}, Num("2")});
  ParseTableDriven(&ctx);
  EXPECT_TRUE(ctx.errors.empty());
  EXPECT_EQ(ctx.errorCount, 1);
  EXPECT_EQ(ctx.result, nullptr);
  EXPECT_EQ(ctx.trace.find("read 2"), std::string::npos);
  EXPECT_EQ(ctx.StrayRefs(), 0);
}

TEST(ParseTableDriven, ErrorBeforeTheStartMeansNoParse) {
  ToyContext ctx(&kList, {Num("1"), Semi()});
  ctx.errorCount = 1;
  ParseTableDriven(&ctx);
  EXPECT_EQ(ctx.lexCalls, 0);
  EXPECT_EQ(ctx.result, nullptr);
}

// Tables whose state 0 reduces by a rule longer than the stack.
const LrAction kPopActions[] = {{0, 2}};
const int kPopRows[] = {0};
const LrRule kPopOne[] = {{0, 0}, {0, 0}, {1, -1}};
const LrRule kPopThree[] = {{0, 0}, {0, 0}, {3, -1}};

TEST(ParseTableDrivenDeathTest, TablesThatEmptyTheStackAssert) {
  const LrTables popOne = {kPopActions, kPopRows, kPopOne};
  const LrTables popThree = {kPopActions, kPopRows, kPopThree};
  // Popping the first state leaves no state to go on from.
  EXPECT_EXIT(
      {
        ToyContext ctx(&popOne, {});
        ParseTableDriven(&ctx);
      },
      testing::KilledBySignal(SIGILL), "");
  EXPECT_EXIT(
      {
        ToyContext ctx(&popThree, {});
        ParseTableDriven(&ctx);
      },
      testing::KilledBySignal(SIGILL), "");
  EXPECT_EXIT(
      {
        ToyContext ctx(nullptr, {});
        ParseTableDriven(&ctx);
      },
      testing::KilledBySignal(SIGILL), "");
}

}  // namespace
