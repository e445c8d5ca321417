/*
 * Checks how a settings text is parsed into a DuzeRuzurSettings. In the text, '$' opens a value,
 * ';' closes it, and the letters after it store that value in the fields they stand for. Each case
 * parses its text into one struct, edits a second struct by hand to the wanted result, and
 * compares the two through Describe. A field that changes by mistake therefore fails the case just
 * as a wrong value does.
 */
#include "duzeruzur/settings/vssettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every field as one line, so a case shows all that changed.
std::string Describe(const DuzeRuzurSettings& s) {
  char buf[1024];
  // The %.17g conversions keep doubles that differ only in their last bit apart. They also print a
  // negative zero as "-0", so a field held to 0 has to be plain 0 to match.
  std::snprintf(buf, sizeof buf,
                "view %lld frames %d-%d out %d tex %dx%d aa %d interp %d clip %d source %lld time %d limit %d "
                "src %d-%d phase %d control %.17g distance %.17g splines %d%d%d illum %d remove '%s' ignore '%s' "
                "play %d pull %.17g push %.17g",
                static_cast<long long>(s.viewId), s.firstFrame, s.lastFrame, s.outMode, s.texWidth, s.texHeight,
                s.edgeAA, s.interp, s.clipMap, static_cast<long long>(s.sourceId), s.timeMode, s.limitSource,
                s.sourceStart, s.sourceStop, s.phaseRow, s.frameControl, s.distance, s.useSourceSplines,
                s.useViewSplines, s.useGarbageSplines, s.compensateIllum, s.removalMeshes.Text(),
                s.ignoreMeshes.Text(), s.playWhenDone, s.pullIn, s.pushOut);
  return buf;
}

TEST(DuzeRuzurSettingsTest, TextsSetTheirFields) {
  // The expectations are plain function pointers, so their lambdas cannot capture this string. The
  // row that uses it spells the list out again, and the two copies must change together.
  const std::string longList = "Cube,Floor,Wall_North,Wall_South,Ceiling";
  struct Case {
    std::string text;
    void (*expect)(DuzeRuzurSettings*);
  } cases[] = {
      {"", [](DuzeRuzurSettings*) {}},
      {"o", [](DuzeRuzurSettings* s) { s->outMode = 0; }},  // the empty value
      {"$12;c$34;C", [](DuzeRuzurSettings* s) { s->viewId = 12, s->sourceId = 34; }},
      {"$-5;c", [](DuzeRuzurSettings* s) { s->viewId = -5; }},
      // A space is no digit for the 64-bit ids, but the C conversion skips it.
      {"$ 5;ct", [](DuzeRuzurSettings* s) { s->viewId = 0, s->timeMode = 5; }},
      {"$ 2;o", [](DuzeRuzurSettings* s) { s->outMode = 2; }},
      {"$1,50;f", [](DuzeRuzurSettings* s) { s->firstFrame = 1, s->lastFrame = 50; }},
      {"$7;f", [](DuzeRuzurSettings* s) { s->firstFrame = 7; }},
      {"$x,9;F", [](DuzeRuzurSettings*) {}},
      {"$Cube,Floor;r$;I", [](DuzeRuzurSettings* s) { s->removalMeshes.Set("Cube,Floor"), s->ignoreMeshes.Set(""); }},
      {"$2.5;Ad", [](DuzeRuzurSettings* s) { s->frameControl = 2, s->distance = 2.5; }},
      {"$1;Ssgl", [](DuzeRuzurSettings* s) { s->useSourceSplines = s->useViewSplines = s->useGarbageSplines = s->compensateIllum = 1; }},
      {"$12", [](DuzeRuzurSettings*) {}},                                  // unterminated: nothing
      {"$12;c$34", [](DuzeRuzurSettings* s) { s->viewId = 12; }},          // the last is dropped
      {"$3;z?9 \x80w", [](DuzeRuzurSettings* s) { s->texWidth = 64; }},    // others skipped; 3 held to 64
      {"$a$b;I", [](DuzeRuzurSettings* s) { s->ignoreMeshes.Set("a$b"); }},
      {"$" + longList + ";r", [](DuzeRuzurSettings* s) { s->removalMeshes.Set("Cube,Floor,Wall_North,Wall_South,Ceiling"); }},
      {"$0;D$1.75;p$0.5;P", [](DuzeRuzurSettings* s) { s->playWhenDone = 0, s->pullIn = 1.75, s->pushOut = 0.5; }},
  };
  for (const Case& c : cases) {
    DuzeRuzurSettings got, want;
    // Both structs start from the same filled-in values, so clearing a field differs from leaving
    // it alone: "$;I" must empty "old", and a bare "o" must turn outMode from 1 into 0.
    got.ignoreMeshes.Set("old");
    want.ignoreMeshes.Set("old");
    got.outMode = want.outMode = 1;
    ParseDuzeRuzurSettings(&got, c.text.c_str());
    c.expect(&want);
    EXPECT_EQ(Describe(got), Describe(want)) << "text '" << c.text << "'";
  }
}

// Values outside what a run can do are held to its ranges: 2,001^2 samples
// per edge pixel, a texture of a billion pixels a side, or a pull-in whose
// sum with the push-out is 0 would stall or divide by zero.
TEST(DuzeRuzurSettingsTest, ValuesAreHeldToTheRunsRanges) {
  // A value beyond a range lands on the nearer end: edgeAA 1000 becomes 3 and -1 becomes 0. The
  // odd inputs need care. 99999999999 does not fit a 32-bit int yet must give 65536, 1e999
  // overflows a double yet must give 10, and nan, which fails every ordered comparison, must still
  // end as 0.
  struct Case {
    const char* text;
    void (*expect)(DuzeRuzurSettings*);
  } cases[] = {
      {"$1000;a", [](DuzeRuzurSettings* s) { s->edgeAA = 3; }},
      {"$-1;a", [](DuzeRuzurSettings* s) { s->edgeAA = 0; }},
      {"$5;o", [](DuzeRuzurSettings* s) { s->outMode = 3; }},
      {"$-3;o", [](DuzeRuzurSettings* s) { s->outMode = 0; }},
      {"$9;i", [](DuzeRuzurSettings* s) { s->interp = 3; }},
      {"$10;w$1000000000;h", [](DuzeRuzurSettings* s) { s->texWidth = 64, s->texHeight = 65536; }},
      {"$99999999999;h", [](DuzeRuzurSettings* s) { s->texHeight = 65536; }},
      {"$-2;p", [](DuzeRuzurSettings* s) { s->pullIn = 0; }},
      {"$500;p", [](DuzeRuzurSettings* s) { s->pullIn = 200; }},
      {"$nan;p", [](DuzeRuzurSettings* s) { s->pullIn = 0; }},
      {"$-1;P", [](DuzeRuzurSettings* s) { s->pushOut = 0; }},
      {"$1e999;P", [](DuzeRuzurSettings* s) { s->pushOut = 10; }},
      {"$-0.5;pP", [](DuzeRuzurSettings* s) { s->pullIn = 0, s->pushOut = 0; }},
  };
  for (const Case& c : cases) {
    // Nothing is preset here, so fields a text does not name must keep their defaults.
    DuzeRuzurSettings got, want;
    ParseDuzeRuzurSettings(&got, c.text);
    c.expect(&want);
    EXPECT_EQ(Describe(got), Describe(want)) << "text '" << c.text << "'";
  }
}

}  // namespace
