// The application's cursor table.
#include "ui/appcursor.h"

#include "platform/cursor.h"
#include "platform/tests/wintest.h"

namespace {

class AppCursors : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    // One registration serves the whole suite, since the tests only read the table.
    RegisterAppCursors();
  }
};

TEST_F(AppCursors, TheTableAnswersByIdWithTheDescribedHotSpots) {
  EXPECT_EQ(GetAppCursor(100), GetAppCursor(32646)) << "one cursor for both ids";
  EXPECT_EQ(GetAppCursor(106), LoadCursor(nullptr, IDC_ARROW)) << "not registered";
  EXPECT_EQ(FindAppCursor(106), nullptr);
  EXPECT_EQ(GetAppCursor(32514), LoadCursor(nullptr, IDC_WAIT));
  EXPECT_EQ(GetAppCursor(32512, 1), nullptr) << "no alternates";
  // Each hot spot is checked in the cursor object itself, reached through the handle.
  static const struct {
    int id;
    int hotX, hotY;  // points
  } kHotSpots[] = {{32512, 8, 8}, {102, 24, 7}, {103, 12, 11},
                   {110, 29, 3},  {109, 4, 8},  {32515, 15, 15}};
  for (const auto& c : kHotSpots) {
    HCURSOR handle = GetAppCursor(c.id);
    ASSERT_TRUE(handle) << c.id;
    // An id that is not registered answers with the arrow, as 106 does, so being different from it
    // shows that the id has a picture of its own and did not fall back.
    EXPECT_NE(handle, GetAppCursor(106)) << c.id << " is the program's own picture";
    auto* cursor = static_cast<MacCursor*>(static_cast<MacHandle*>(handle)->object);
    EXPECT_EQ(cursor->hotX, c.hotX) << c.id;
    EXPECT_EQ(cursor->hotY, c.hotY) << c.id;
  }
}

}  // namespace
