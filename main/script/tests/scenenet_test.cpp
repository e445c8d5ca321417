// The scene object's network and usage-statistics members: form encoding,
// requests to a server on 127.0.0.1, failures and time-outs, and the keyed
// event records.
#include <gtest/gtest.h>

#include <string>

#include "core/tests/localserver.h"
#include "script/tests/scenescript.h"
#include "script/trainingdata.h"
#include "script/values.h"
#include "ui/analytics.h"

namespace {

using localhttp::kOk;
using localhttp::LocalServer;

// Runs the scene's network and statistics members from scripts, with a small local server standing
// in for the remote side. Requests are checked from both ends: the text the script receives in r,
// and the bytes the server recorded. Event tests read the shared TheAnalytics records instead,
// which outlive a single run, so they look at the last record or compare counts. The time limit is
// also set outside the fixture, and TearDown returns it to 0 so that a short limit does not reach
// the next test.
class SceneNetTest : public SceneScriptTest {
protected:
  void TearDown() override {
    SetScriptHttpTimeoutForTests(0);
    SceneScriptTest::TearDown();
  }
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

TEST_F(SceneNetTest, FormEncoding) {
  // A space becomes a plus, so a real plus must become %2B to stay distinct. Letters, digits,
  // underscore, dot and hyphen pass through; other bytes are escaped one at a time, so a two-byte
  // UTF-8 letter gives two escapes.
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a b&c", "a+b%26c"},
      {"Az09_.-", "Az09_.-"},
      {"\xC3\xA9", "%C3%A9"},
      {"=?/+%", "%3D%3F%2F%2B%25"},
      {"a\r\nb", "a%0D%0Ab"},
      {"", ""},
  };
  for (const auto& c : cases) {
    ScriptRun direct(0, &scene);
    // The text is defined as a global directly, so line breaks and percent signs reach the member
    // without passing through the script's own string syntax.
    direct.interp.Define("t", NewStringThing(&direct.interp, c.text, 0));
    direct.Output("r = Scene.HTTP_Encode(t)");
    EXPECT_EQ(Text(direct, "r"), c.encoded) << c.text;
  }
}

TEST_F(SceneNetTest, APostCarriesItsHeadersAndGivesTheBody) {
  LocalServer server({std::string(kOk), "answer"});
  auto run = Run("r = Scene.HTTP_Post(\"127.0.0.1\", \"p\", \"a=1&b\")");
  // Joined before the request is read, so that the server has finished recording it.
  server.Join();
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "answer");
  const std::string& request = server.Request();
  // The script passes the path as p; the slash in front is added by the member.
  EXPECT_EQ(request.rfind("POST /p HTTP/1.0\r\n", 0), 0u) << request;
  // Content-Length is 5 for a=1&b. The body is sent as given, so a script has to encode its values
  // itself.
  for (const char* line : {"Host: 127.0.0.1\r\n", "User-Agent: QuillmereUpdate/1.0\r\n",
                           "Content-Type: application/x-www-form-urlencoded\r\n", "Content-Length: 5\r\n"})
    EXPECT_NE(request.find(line), std::string::npos) << line << request;
  EXPECT_NE(request.find("\r\n\r\na=1&b"), std::string::npos) << request;
}

TEST_F(SceneNetTest, AGetGivesTheBodyOfA2xxOnly) {
  {
    LocalServer server({std::string(kOk), "got"});
    Expect("r = Scene.HTTP_Get(\"127.0.0.1\", \"v/x\")", "got");
    server.Join();
    EXPECT_EQ(server.Request().rfind("GET /v/x HTTP/1.0\r\n", 0), 0u);
  }
  {
    // The body of a 404 is dropped: r loses its 1 and becomes nothing, with no report.
    LocalServer server({"HTTP/1.0 404 Not Found\r\n\r\n", "missing"});
    Expect("r = 1 r = Scene.HTTP_Get(\"127.0.0.1\", \"v/x\")", "none");
  }
}

// A request may not block the script for good.
TEST_F(SceneNetTest, RequestsHaveTimeLimits) {
  HttpClient client;
  ConfigureScriptHttpClient(&client);
  EXPECT_EQ(client.connectTimeout, 30000);
  EXPECT_EQ(client.deadline, 30000);
  // A single read or write may not be allowed to wait longer than the whole request.
  EXPECT_LE(client.ioTimeout, 30000);
}

// A server that takes the request and never answers must not hold the
// script: past the limit the request gives nothing.
TEST_F(SceneNetTest, SilencePastTheLimitGivesNothing) {
  // Has to come before the request; it replaces the usual 30000 so that the test ends quickly.
  SetScriptHttpTimeoutForTests(300);
  localhttp::Reply silent;
  silent.hangOpen = true;
  LocalServer server(silent);
  Expect("r = 1 r = Scene.HTTP_Get(\"127.0.0.1\", \"slow\")", "none");
}

TEST_F(SceneNetTest, KeyedEventRecords) {
  // The second item has no key, so it is filed under its position as tag2, and the number is
  // stored as text.
  Run("Scene.AnalyticsEvent(\"r\", [\"kind\": \"fbx\", 5])");
  ASSERT_FALSE(TheAnalytics.records.empty());
  const Analytics::Record& rec = TheAnalytics.records.back();
  EXPECT_EQ(rec.name, "r");
  ASSERT_EQ(rec.fields.Count(), 2);
  EXPECT_STREQ(rec.fields.Key(0), "kind");
  EXPECT_STREQ(rec.fields.Value(0), "fbx");
  EXPECT_STREQ(rec.fields.Key(1), "tag2");
  EXPECT_STREQ(rec.fields.Value(1), "5");
  // Taken before the two rejected calls, which must add no record. A list with no keys at all is
  // refused, though the mixed list above was accepted.
  const size_t before = TheAnalytics.records.size();
  Expect("r = 1 Scene.AnalyticsEvent(\"r\", [1, 2])", "1", "Must be a keyed list\n");
  Expect("r = 1 Scene.AnalyticsEvent(\"r\", 3)", "1", "Second arg must be a list\n");
  EXPECT_EQ(TheAnalytics.records.size(), before);
  // With plain strings the first one becomes the record's type, where the list form put its first
  // argument in the name.
  Run("Scene.AnalyticsEvent(\"Export\", \"kind\", \"abc\")");
  EXPECT_EQ(TheAnalytics.records.back().type, "Export");
  EXPECT_STREQ(TheAnalytics.records.back().fields.Value(0), "abc");
}

TEST_F(SceneNetTest, TrainingDataWithoutTheHostDoesNothing) {
  InstallTrainingDataHooks({});
  // With no hooks installed the three members still answer: no text before the first bar, then -1,
  // then 0.
  Expect("r = (Scene.SaveANN(\"/nonexistent\") \"|\" Scene.ExplodeANN(\"x.ann\") \"|\" Scene.StartANNUpload(\"/tmp\"))",
         "|-1|0");
}

}  // namespace

namespace {

// The benchmark member hands its four rounded numbers to the simulation.
TEST_F(SceneNetTest, BundleSimulationReport) {
  auto run = Run("r = Scene.BunSim(2, 10.4, 3, 0)");
  EXPECT_EQ(Reports(*run), "");
  // Searched for within the report, since only the arguments matter here; 10.4 must arrive as 10.
  EXPECT_NE(Text(*run, "r").find("Args(2,10,3,0)"), std::string::npos) << Text(*run, "r");
}

}  // namespace
