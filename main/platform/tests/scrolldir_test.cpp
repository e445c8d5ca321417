// The wheel's direction follows the desktop's mouse setting, never the
// touchpad's (which is on by default and would reverse every mouse wheel).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/view.h"

namespace {

void Set(const char* schema, bool natural) {
  GSettings* settings = g_settings_new(schema);
  g_settings_set_boolean(settings, "natural-scroll", natural);
  g_object_unref(settings);
}

TEST(ScrollDirection, FollowsTheMouseSettingAlone) {
  // Settings kept in memory: the test never writes the user's own.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  ASSERT_NE(nullptr, source);
  for (const char* schema : {"org.gnome.desktop.peripherals.mouse", "org.gnome.desktop.peripherals.touchpad"}) {
    GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
    ASSERT_NE(nullptr, found) << schema << " is not installed (gsettings-desktop-schemas)";
    g_settings_schema_unref(found);
  }
  const struct {
    bool mouse, touchpad;
    int want;
  } kCases[] = {{false, true, 0}, {true, false, 1}, {false, false, 0}, {true, true, 1}};
  for (const auto& c : kCases) {
    Set("org.gnome.desktop.peripherals.mouse", c.mouse);
    Set("org.gnome.desktop.peripherals.touchpad", c.touchpad);
    EXPECT_EQ(c.want, IsNaturalScrollDirection()) << "mouse " << c.mouse << ", touchpad " << c.touchpad;
  }
}

}  // namespace
