#include "tracker/fruitful.h"
#include <gtest/gtest.h>
TEST(Fruitful, Placeholder) {}
