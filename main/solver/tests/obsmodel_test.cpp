#include <gtest/gtest.h>
TEST(ObsModel, Builds) {}
