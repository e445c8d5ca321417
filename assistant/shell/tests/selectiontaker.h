// Another client of the display that takes the PRIMARY selection, as a
// terminal does when text is selected in it, and holds it while it lives.
// Kept apart from the tests' own headers: Xlib's macros clash with them.
#pragma once

class SelectionTaker {
 public:
  SelectionTaker();
  ~SelectionTaker();
  SelectionTaker(const SelectionTaker&) = delete;
  SelectionTaker& operator=(const SelectionTaker&) = delete;
  // It connected to the display and owns the selection.
  bool Holds() const { return holds_; }

 private:
  void* display_ = nullptr;
  bool holds_ = false;
};
