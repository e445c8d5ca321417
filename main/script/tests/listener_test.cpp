// The listener's view-flag commands: they set and clear bits of the view
// flags (Double Buffer, which no menu command toggles here, among them),
// answer the word after the change and refresh the views; an unknown
// command changes nothing.
#include "script/listener_standin.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/tests/wintest.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

constexpr uint32_t kDoubleBuffer = 1u << 1, kSolid = 1u << 4, kShowImage = 1u << 9;

class ListenerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    scene = std::make_unique<QilI>(0);
  }
  std::unique_ptr<QilI> scene;
};

TEST_F(ListenerTest, ViewFlagCommandsSetAndClearBits) {
  struct Case {
    uint32_t before;
    int code;
    uint32_t bits, after;
    int status;
  } cases[] = {
      {kShowImage, kListenerSetViewFlags, kDoubleBuffer, kShowImage | kDoubleBuffer, 1},
      {kShowImage | kDoubleBuffer, kListenerSetViewFlags, kDoubleBuffer, kShowImage | kDoubleBuffer, 1},
      {kShowImage | kDoubleBuffer | kSolid, kListenerClearViewFlags, kDoubleBuffer | kSolid, kShowImage, 1},
      {kShowImage, kListenerClearViewFlags, kDoubleBuffer, kShowImage, 1},
      {kShowImage, 0, kDoubleBuffer, kShowImage, -1},
      {kShowImage, 99, kDoubleBuffer, kShowImage, -1},
  };
  HWND view = Top();
  AddViewWindow(scene.get(), view);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " bits " << c.bits << " before " << c.before);
    scene->viewFlags = c.before;
    ListenerClient client;
    client.bits = c.bits;
    Log().clear();
    ListenerDispatchCommand(&client, scene.get(), c.code);
    EXPECT_EQ(scene->viewFlags, c.after);
    EXPECT_EQ(client.reply, c.after);
    EXPECT_EQ(client.status, c.status);
    EXPECT_EQ(CountMessages(WMU_VIEWREFRESH, view), c.status == 1 ? 1 : 0);
  }
  RemoveViewWindow(scene.get(), view);
}

TEST_F(ListenerTest, WithoutAClientOrSceneNothingHappens) {
  scene->viewFlags = kShowImage;
  ListenerDispatchCommand(nullptr, scene.get(), kListenerSetViewFlags);
  EXPECT_EQ(scene->viewFlags, kShowImage);
  ListenerClient client;
  client.bits = kDoubleBuffer;
  ListenerDispatchCommand(&client, nullptr, kListenerSetViewFlags);
  EXPECT_EQ(client.status, 0);
}

}  // namespace
