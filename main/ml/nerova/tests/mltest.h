// Helpers of the plug-in's and back end's tests.
#pragma once

#include <exception>
#include <functional>
#include <string>

// The text of what f throws; "" when it returns.
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
