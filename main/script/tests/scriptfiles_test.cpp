/*
 * Runs short scripts through the whole interpreter and checks the text they write, the files they
 * leave and the problems they report. A value standing alone as a statement is written to the
 * current output, an assignment is not, so the expected texts are mostly call results strung
 * together. ScriptRun::Output parses the script, evaluates it with output going to a file in a
 * fresh folder, and returns that file's text. The reported boxes are static and cleared when a
 * ScriptRun is made, so a run's reports must be checked before the next run is constructed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "script/builtins.h"
#include "script/tests/scriptrun.h"
#include "testing/localetest.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Only adds the quotes: a quote inside the path would end the script's string early.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

TEST(ScriptFilesTest, AnExporterScriptWritesItsFile) {
  ScriptRun run;
  const std::string out = run.folder.dir + "/export.txt";
  // Text outside "@[ ]@" goes to the current output like a written value, so "# cam" and the three
  // loop lines land in the export file. "done" follows closeout() and therefore reaches the run's
  // own output. 1 / 4 gives 0.250: the division is not a whole-number one.
  const std::string script =
      "@[ openout(" + Quoted(out) + ") name = \"cam\" ]@# @[ name ]@\n"
      "@[ for (i = 1; i <= 3; i++) ]@@[ sprintf(\"%d %.3f\\n\", i, i / 4) ]@@[ end closeout() ]@done";
  EXPECT_EQ(run.Output(script, "//TAMSELX test Test"), "done");
  EXPECT_EQ(ScriptFolder::Read(out), "# cam\n1 0.250\n2 0.500\n3 0.750\n");
  EXPECT_TRUE(run.reports.boxes.empty());
}

TEST(ScriptFilesTest, OutputRedirectionNests) {
  ScriptRun run;
  const std::string a = run.folder.dir + "/a.txt", b = run.folder.dir + "/b.txt";
  // closeout() returns to the output that was current before: "1" and "3" go to a, "2" to b, "0"
  // and "4" to the run's output. openout with an empty name leaves "5" there too, without a
  // report.
  EXPECT_EQ(run.Output("\"0\" openout(" + Quoted(a) + ") \"1\" openout(" + Quoted(b) +
                       ") \"2\" closeout() \"3\" closeout() \"4\" openout(\"\") \"5\""),
            "045");
  EXPECT_EQ(ScriptFolder::Read(a), "13");
  EXPECT_EQ(ScriptFolder::Read(b), "2");
  EXPECT_TRUE(run.reports.boxes.empty());

  // An output that cannot be opened is a problem: reported once, and the
  // run stops.
  ScriptRun failed;
  // The folder "none" does not exist, so the file cannot be created.
  EXPECT_EQ(failed.Output("\"a\" openout(" + Quoted(failed.folder.dir + "/none/x.txt") + ") \"b\""), "a");
  ASSERT_EQ(failed.reports.boxes.size(), 1u);
  EXPECT_TRUE(Contains(failed.reports.boxes[0], "Run-time problem")) << failed.reports.boxes[0];
  EXPECT_TRUE(Contains(failed.reports.boxes[0], "Can't open output file")) << failed.reports.boxes[0];
}

TEST(ScriptFilesTest, CloseWithoutAnythingOpenIsAnError) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"closeout()", "can't close output, none open"},
      {"closeinp()", "can't close input, none open"},
      {"binaryinp()", "can't make input binary, none open"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    // Run() would install an output that closeout() could close, so the program is evaluated by
    // hand with none.
    run.interp.output = nullptr;
    ASSERT_TRUE(run.Parse(c.script));
    TmsHold(run.interp.program->Evaluate());
    ASSERT_EQ(run.reports.boxes.size(), 1u) << c.script;
    EXPECT_TRUE(Contains(run.reports.boxes[0], c.error)) << run.reports.boxes[0];
  }
}

TEST(ScriptFilesTest, OutputWritesBinaryNumbers) {
  ScriptRun run;
  const std::string out = run.folder.dir + "/bin";
  // n takes the byte count while the file is still the current output, and is written after
  // closeout() so that it does not add to the file.
  EXPECT_EQ(run.Output("openout(" + Quoted(out) +
                       ") Output.OutShort(258) Output.OutShort(-1) Output.OutByte(300) Output.OutInt(2.5) "
                       "Output.OutInt(-1.7) Output.OutFloat(1) Output.OutUShort(65537) Output.OutUInt(3e9) "
                       "Output.OutInt(3e9) Output.bigEndian = 1 Output.OutShort(258) Output.OutDouble(1) "
                       "n = Output.chars closeout() n"),
            "37");
  // The length is given because the bytes contain zeros, which would end a plain C string.
  // OutByte(300) keeps the low byte, 300 - 256 = 0x2c, and OutUShort(65537) keeps 1. OutInt turns
  // 2.5 into 2 but -1.7 into -2 (fe ff ff ff), and 3e9, too large for it, into 00 00 00 80. The
  // last ten bytes are written after bigEndian is set, high byte first.
  const std::string expected("\x02\x01\xff\xff\x2c\x02\0\0\0\xfe\xff\xff\xff\0\0\x80\x3f\x01\0\x00\x5e\xd0\xb2"
                             "\0\0\0\x80\x01\x02\x3f\xf0\0\0\0\0\0\0",
                             37);
  EXPECT_EQ(ScriptFolder::Read(out), expected);
  // The streamed text is evaluated only when the check fails, so boxes[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(run.reports.boxes.empty()) << run.reports.boxes[0];
}

TEST(ScriptFilesTest, OutputHexTexts) {
  // The second argument is put before each byte, and a number serves as its text: ShortToHex(1, 2)
  // is "2" "01" "2" "00". IntToHex cuts -1.7 to -1, where OutInt writes -2. 65520 lies halfway
  // between the largest half, 65504, and 65536, and becomes infinity, 7c00.
  const struct {
    const char* call;
    const char* little;
    const char* big;
  } cases[] = {
      {"ShortToHex(258, \", \")", ", 02, 01", ", 01, 02"},
      {"FloatToHex(1)", "0000803f", "3f800000"},
      {"DoubleToHex(1)", "000000000000f03f", "3ff0000000000000"},
      {"HalfToHex(1)", "003c", "3c00"},
      {"HalfToHex(-2.5)", "00c1", "c100"},
      {"HalfToHex(65520)", "007c", "7c00"},
      {"IntToHex(-1.7)", "ffffffff", "ffffffff"},
      {"IntToHex(2.9)", "02000000", "00000002"},
      {"UIntToHex(3e9)", "005ed0b2", "b2d05e00"},
      {"UIntToHex(-1)", "ffffffff", "ffffffff"},
      {"ShortToHex(1, 2)", "201200", "200201"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    EXPECT_EQ(run.Output(std::string("Output.") + c.call + " \"|\" Output.bigEndian = 1 Output." + c.call),
              std::string(c.little) + "|" + c.big)
        << c.call;
    EXPECT_TRUE(run.reports.boxes.empty()) << c.call << ": " << run.reports.boxes[0];
  }
}

// The half-precision form agrees with numpy's float16 on 10,000 values
// spread over the whole range: the FNV-1a hash of the bits was computed with
// numpy from the same generator (exponents -40 to 23, random sign and
// mantissa).
TEST(ScriptFilesTest, HalfToHexAgreesWithNumpy) {
  uint64_t state = 1, fnv = 0xcbf29ce484222325ull;
  for (int k = 0; k < 10000; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Bit 63 gives the sign, bits 52 to 57 the exponent and the low 52 bits the mantissa, divided
    // by 2^52 so that 1 + mantissa lies in [1, 2). The hash depends on the order of the values, so
    // a change to the generator or the loop needs a newly computed hash.
    const double sign = state >> 63 ? -1.0 : 1.0;
    const int e = static_cast<int>((state >> 52) & 63) - 40;
    const double mantissa = static_cast<double>(state & ((1ull << 52) - 1)) / 4503599627370496.0;
    unsigned char bytes[8];
    ASSERT_EQ(TmsOutputBytes("HalfToHex", sign * std::ldexp(1.0 + mantissa, e), 0, bytes), 2);
    for (int i = 0; i < 2; ++i) {
      fnv ^= bytes[i];
      fnv *= 0x100000001b3ull;
    }
  }
  EXPECT_EQ(fnv, 0x2c8f424126875132ull);
  // Ties go to the even neighbour, in normal and subnormal numbers alike.
  const struct {
    double value;
    unsigned bits;
  } ties[] = {{1 + std::ldexp(1, -11), 0x3c00}, {1 + 3 * std::ldexp(1, -11), 0x3c02}, {65519.99, 0x7bff},
              {std::ldexp(1, -25), 0},         {3 * std::ldexp(1, -25), 2},         {std::ldexp(1, -14) - std::ldexp(1, -25), 0x400},
              {-0.0, 0x8000},                  {NAN, 0x7e00}};
  // 1 + 2^-11 is halfway between 0x3c00 and 0x3c01 and goes down to the even one; 1 + 3 * 2^-11 is
  // halfway between 0x3c01 and 0x3c02 and goes up. 2^-14 - 2^-25 rounds from the subnormals into
  // the smallest normal number, 0x400. 65519.99 is just under the tie that becomes infinity.
  for (const auto& t : ties) {
    unsigned char bytes[8];
    TmsOutputBytes("HalfToHex", t.value, 0, bytes);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, t.bits) << t.value;
  }
}

TEST(ScriptFilesTest, OutputAttributesAndMethodErrors) {
  // binary can be set but not read, chars read but not set, and bigEndian keeps the whole part of
  // 2.5. closeout() in the third script closes the run's own output, which leaves OutByte nothing
  // to write to.
  const struct {
    const char* script;
    const char* output;
    const char* error;  // null for none
  } cases[] = {
      {"Output.chars", "0", nullptr},
      {"Output.binary = 1 Output.bigEndian = 2.5 Output.bigEndian", "2", nullptr},
      {"closeout() Output.OutByte(1)", "", "can't change output, not open"},
      {"Output.other", "", "No such attribute"},
      {"Output.binary", "", "No such attribute"},
      {"Output.chars = 1", "", "No such attribute"},
      {"typeof(Output) (Output == Output)", "QilOutput0", nullptr},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    EXPECT_EQ(run.Output(c.script), c.output) << c.script;
    if (!c.error) {
      EXPECT_TRUE(run.reports.boxes.empty()) << c.script << ": " << run.reports.boxes[0];
      continue;
    }
    ASSERT_FALSE(run.reports.boxes.empty()) << c.script;
    EXPECT_TRUE(Contains(run.reports.boxes[0], c.error)) << run.reports.boxes[0];
  }
  ScriptRun run;
  const std::string out = run.folder.dir + "/o";
  EXPECT_EQ(run.Output("openout(" + Quoted(out) + ") Output.OutNothing(1) Output.OutByte() Output.ShortToHex()"), "");
  ASSERT_EQ(run.reports.boxes.size(), 1u);  // the first error stops the run
  EXPECT_TRUE(Contains(run.reports.boxes[0], "Call, but not a function, or no member functions"));
}

TEST(ScriptFilesTest, InputFilesAndGetline) {
  ScriptRun run;
  const std::string a = run.folder.Write("a.txt", "one\ntwo"), b = run.folder.Write("b.txt", "inner\n");
  // openinp writes 1 or 0, and a missing file is no reported problem. After closeinp() the outer
  // file goes on at "two"; getline() gives an empty text at the end of a file and also when no
  // input is open.
  EXPECT_EQ(run.Output("openinp(" + Quoted(a) + ") \"[\" getline() \"]\" openinp(" + Quoted(b) +
                       ") \"[\" getline() \"]\" closeinp() \"[\" getline() \"][\" getline() \"]\" closeinp() "
                       "\"[\" getline() \"]\" openinp(" + Quoted(run.folder.dir + "/none") + ")"),
            "1[one\n]1[inner\n][two][][]0");
  EXPECT_TRUE(run.reports.boxes.empty());

  // A line longer than the line buffer comes back in pieces.
  ScriptRun longLine;
  const std::string c = longLine.folder.Write("c.txt", std::string(20000, 'x') + "\nnext\n");
  // The line is 20,001 characters with its newline: 16,383 in the first piece and 3,618 in the
  // second, which keeps the newline.
  EXPECT_EQ(longLine.Output("openinp(" + Quoted(c) + ") \"|\" length(getline()) \",\" length(getline()) \",\" getline()"),
            "1|16383,3618,next\n");
}

TEST(ScriptFilesTest, FileOperations) {
  ScriptRun run;
  const std::string a = run.folder.Write("a.txt", "text"), b = run.folder.dir + "/b.txt";
  // The second copy gives 0 because b exists by then and the third argument is 1; the copy without
  // a target and the repeated delete give 0 as well.
  EXPECT_EQ(run.Output("CopyFile(" + Quoted(a) + ", " + Quoted(b) + ", 1) CopyFile(" + Quoted(a) + ", " + Quoted(b) +
                       ", 1) CopyFile(" + Quoted(a) + ") DeleteFile(" + Quoted(a) + ") DeleteFile(" + Quoted(a) +
                       ")"),
            "10010");
  EXPECT_EQ(ScriptFolder::Read(b), "text");
}

TEST(ScriptFilesTest, Sscanf) {
  // Several results differ from C: "%c" stores the character's number, a lone "-" counts as a 0
  // read by "%d", and running out of variables just ends the scan. "%*d" is neither stored nor
  // counted.
  const struct {
    const char* call;
    const char* output;
  } cases[] = {
      {"sscanf(\"12 abc 3.5\", \"%d %s %f\", a, b, c)", "3:12,abc,3.5"},
      {"sscanf(\"7;8\", \"%d,%d\", a, b)", "1:7,,"},
      {"sscanf(\"1 2\", \"%*d %d\", a, b)", "1:2,,"},
      {"sscanf(\"abcdef\", \"%3s%s\", a, b)", "2:abc,def,"},
      {"sscanf(\"abcdef\", \"%[a-c]%[^a]\", a, b)", "2:abc,def,"},
      {"sscanf(\" x\", \"%c%c\", a, b)", "2:32,120,"},
      {"sscanf(\"ff -1 ffffffff\", \"%x %x %X\", a, b, c)", "3:255,-1,-1"},
      {"sscanf(\"-\", \"%d\", a)", "1:0,,"},
      {"sscanf(\".5\", \"%f\", a)", "0:,,"},
      {"sscanf(\"50% x\", \"%d%% %s\", a, b)", "2:50,x,"},
      {"sscanf(\"1 2\", \"%d %\", a, b)", "1:1,,"},  // a "%" at the end ends the scan
      {"sscanf(\"1 2 3\", \"%d %d %d\", a)", "1:1,,"},
      {"sscanf(\"123456\", \"%2d%2ld%hd\", a, b, c)", "3:12,34,56"},
      // "]" right after "[" or "[^" closes an empty set.
      {"sscanf(\"a]b\", \"%[]a]\", a) \"|\" sscanf(\"ab\", \"%[^]%s\", a, b)", "|21:ab,,"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    // Variables that got no value are written as nothing. In the last case n holds the first
    // call's 1, while the second call's 2 is written at once after "|"; a is then "ab" and b an
    // empty match that still counted.
    EXPECT_EQ(run.Output(std::string("n = ") + c.call + " n \":\" a \",\" b \",\" c"), c.output) << c.call;
    EXPECT_TRUE(run.reports.boxes.empty()) << c.call << ": " << run.reports.boxes[0];
  }
  const struct {
    const char* call;
    const char* output;
    const char* error;
  } errors[] = {
      {"sscanf(\"1 2\", \"%d %d\", a, 5)", "1:1", "Scanf with non-writeable"},
      {"sscanf(\"1 2\", \"%d %q\", a, b)", "1:1", "Unknown format char"},
  };
  for (const auto& c : errors) {
    ScriptRun run;
    // n and a are read as globals afterwards: the failing call still returns its count, and the
    // value converted before the problem is kept.
    ASSERT_TRUE(run.Parse(std::string("n = ") + c.call));
    TmsHold(run.interp.program->Evaluate());
    Str count, first;
    run.interp.GetGlobal("n")->ToStr(count);
    run.interp.GetGlobal("a")->ToStr(first);
    EXPECT_EQ(std::string(count.Text()) + ":" + first.Text(), c.output) << c.call;
    ASSERT_EQ(run.reports.boxes.size(), 1u) << c.call;
    EXPECT_TRUE(Contains(run.reports.boxes[0], c.error)) << run.reports.boxes[0];
  }
}

TEST(ScriptFilesTest, Scanf) {
  const struct {
    const char* input;
    const char* call;
    const char* output;
  } cases[] = {
      {"12 abc 3.5", "scanf(\"%d %s %f\", a, b, c)", "3:12,abc,3.5"},
      {"ff x", "scanf(\"%x %c\", a, b)", "2:255,120,"},
      {"7;8", "scanf(\"%d,%d\", a, b)", "1:7,,"},
      {"1 2", "scanf(\"%*d %d\", a)", "1:2,,"},
      {"a1,b", "scanf(\"%[ab1],%s\", a, b)", "2:a1,b,"},
      {"", "scanf(\"%d\", a)", "0:,,"},
      // Length modifiers and "n" are dropped: "%nd" once stored the count
      // of bytes read and "%lld" wrote 8 bytes into a 4-byte integer.
      {"123456 7 8", "scanf(\"%nd %lld %hhd\", a, b, c)", "3:123456,7,8"},
      // A directive longer than 30 bytes is refused.
      {"5", "scanf(\"%0000000000000000000000000000005d\", a)", "0:,,"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    const std::string in = run.folder.Write("in.txt", c.input);
    // The leading "1" is the result of openinp.
    EXPECT_EQ(run.Output("openinp(" + Quoted(in) + ") n = " + c.call + " n \":\" a \",\" b \",\" c"),
              std::string("1") + c.output)
        << c.call;
    EXPECT_TRUE(run.reports.boxes.empty()) << c.call << ": " << run.reports.boxes[0];
  }
  ScriptRun none;
  EXPECT_EQ(none.Output("scanf(\"%d\", a)"), "0");  // no input file
}

// A file's decimals read in the C form whatever the process locale says.
TEST(ScriptFilesTest, ScanfReadsTheCFormInEveryLocale) {
  for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "tr_TR.UTF-8"}) {
    ProcessLocale in(locale);
    ScriptRun run;
    const std::string file = run.folder.Write("in.txt", "3.5 0.25,7");
    // With a decimal comma, "3.5" would stop at 3 and "0.25,7" would be split wrongly.
    EXPECT_EQ(run.Output("openinp(" + Quoted(file) + ") n = scanf(\"%f %g,%d\", a, b, c) n \":\" a \",\" b \",\" c"),
              "13:3.5,0.25,7")
        << locale;
    EXPECT_TRUE(run.reports.boxes.empty()) << locale;
  }
}

// "%s" once read a word of any length into a 4096-byte buffer: a long word
// now comes in pieces of 4095 bytes.
TEST(ScriptFilesTest, ScanfStringsFitTheirBuffer) {
  ScriptRun run;
  const std::string in = run.folder.Write("in.txt", std::string(10000, 'w') + " end");
  // The first two reads take 4,095 characters each, the width 9000 being cut to the same bound;
  // "%s %s" then reads the remaining 10,000 - 8,190 = 1,810 and "end". The leading "1112" is the
  // result of openinp and the three scanf counts.
  EXPECT_EQ(run.Output("openinp(" + Quoted(in) +
                       ") scanf(\"%s\", a) scanf(\"%9000[w]\", b) scanf(\"%s %s\", c, d) length(a) \",\" length(b) "
                       "\",\" length(c) \",\" d"),
            "11124095,4095,1810,end");
  EXPECT_TRUE(run.reports.boxes.empty());
}

}  // namespace
