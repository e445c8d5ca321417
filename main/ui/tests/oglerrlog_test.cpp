// The OpenGL error log: the file in the user folder opened once and written
// unbuffered, the error log's repeat count, and no glGetError while the
// check is off.
#include "ui/oglerrlog.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "testing/testutil.h"
#include "ui/tests/offscreengl.h"

namespace {

// Points the process-wide user folder and error log at a fresh temporary folder for each test and
// puts the old ones back afterwards. The GL view from the base class supplies the context that
// real GL errors need.
class OGLErrorLogTest : public OffscreenGLTest {
protected:
  void SetUp() override {
    OffscreenGLTest::SetUp();
    folder = MakeTempDir("openglog");
    savedFolder = UserFolder;
    // Borrows the string's buffer, so folder must not be changed while UserFolder points at it.
    UserFolder = const_cast<char*>(folder.c_str());
    ErrorLog::InitAt(&log, (folder + "/errors.txt").c_str(), false);
    savedLog = TheErrorLog;
    TheErrorLog = &log;
    // Forgets any file opened earlier in the process, so the next error opens one in this test's
    // folder.
    ResetOpenGLErrorLog();
    OGLErrorChecking = 1;
  }
  void TearDown() override {
    ResetOpenGLErrorLog();
    TheErrorLog = savedLog;
    UserFolder = savedFolder;
    OGLErrorChecking = 1;
    OffscreenGLTest::TearDown();
  }
  std::string GLLog() { return ReadTextFile(folder + "/openglog.txt"); }
  std::string ErrorLogText() {
    // The error log is flushed before it is read; the GL log needs no such step because it is
    // written unbuffered.
    ErrorLog::Flush(&log);
    return ReadTextFile(folder + "/errors.txt");
  }
  std::string folder;
  char* savedFolder = nullptr;
  ErrorLog log;
  ErrorLog* savedLog = nullptr;
};

TEST_F(OGLErrorLogTest, LinesGoToTheFileAtOnceAndRepeatsAreCountedInTheErrorLog) {
  // Old content that must be gone after the first error, while later errors append.
  WriteTextFile(folder + "/openglog.txt", "from an earlier run\n");
  struct Case {
    unsigned code;
    const char* tag;
    const char* line;
  } const cases[] = {
      {GL_INVALID_ENUM, "at Main/test line 1", "*** OpenGL error 1280 at Main/test line 1: invalid enumerant"},
      {GL_INVALID_ENUM, "at Main/test line 1", "*** OpenGL error 1280 at Main/test line 1: invalid enumerant"},
      {77, "on glFoo() at Main/test line 2", "*** OpenGL error 77 on glFoo() at Main/test line 2: ???"},
  };
  std::string want;
  for (const Case& c : cases) {
    LogOpenGLError(c.code, c.tag);
    want += std::string(c.line) + "\n";
    EXPECT_EQ(GLLog(), want) << "the first error truncates; each line is written at once";
  }
  // The GL log holds the repeated line twice, but the error log writes it once and then a count of
  // the extra occurrences, here 1, ahead of the next different line.
  EXPECT_EQ(ErrorLogText(), std::string(cases[0].line) + "\n(repeated 1 more times)\n" + cases[2].line + "\n");
}

TEST_F(OGLErrorLogTest, TheCheckReadsOnePendingErrorOnlyWhileOn) {
  // 0x7777 is no GL capability, so the call only raises an error flag, which stays set until
  // glGetError reads it.
  glEnable(0x7777);  // GL_INVALID_ENUM
  OGLErrorChecking = 0;
  EXPECT_FALSE(CheckOpenGLError("at Main/test line 3"));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "off: the error was not read";
  EXPECT_TRUE(GLLog().empty());
  OGLErrorChecking = 1;
  EXPECT_FALSE(CheckOpenGLError("at Main/test line 4")) << "nothing pending";
  glEnable(0x7777);
  EXPECT_TRUE(CheckOpenGLError("at Main/test line 5"));
  EXPECT_EQ(GLLog(), "*** OpenGL error 1280 at Main/test line 5: invalid enumerant\n");
}

TEST_F(OGLErrorLogTest, AFolderThatCannotHoldTheFileStillReachesTheErrorLog) {
  // The parent folder does not exist either, so opening a file there fails; the second pass uses a
  // null folder.
  std::string missing = folder + "/missing/deeper";
  char* const folders[] = {const_cast<char*>(missing.c_str()), nullptr};
  for (char* unusable : folders) {
    // Gives each unusable folder its own first attempt; otherwise the second pass would start with
    // the attempt already spent.
    ResetOpenGLErrorLog();
    UserFolder = unusable;
    LogOpenGLError(GL_INVALID_VALUE, "at Main/test line 6");
    // The folder is usable again, yet the file must stay absent because the failed open is
    // remembered until the next reset.
    UserFolder = const_cast<char*>(folder.c_str());
    LogOpenGLError(GL_INVALID_VALUE, "at Main/test line 7");
    EXPECT_TRUE(GLLog().empty()) << "no second try during the run";
    EXPECT_NE(ErrorLogText().find("line 7: invalid value"), std::string::npos);
  }
}

}  // namespace
