// Str: the program's own string. A length, a 24-byte inline buffer and a heap
// block for texts of 24 characters or more. Texts are NUL-terminated UTF-8
// (or plain bytes); every operation keeps `len` equal to the terminator's
// position and moves a text that shrinks below 24 back inline.
#pragma once

#include <cstdarg>
#include <cstddef>

class Str {
public:
  static constexpr int kLocal = 24;     // inline capacity, terminator included
  static constexpr int kFormatMax = 4096;  // Printf's buffer

  Str();
  Str(const char* text);                 // null gives an empty text
  Str(const Str& other);                 // the Copy operation
  Str(Str&& other) noexcept;
  ~Str();
  Str& operator=(const Str& other);      // Assign
  Str& operator=(Str&& other) noexcept;  // Move
  Str& operator=(const char* text);      // Set

  int Len() const { return len; }
  bool IsEmpty() const { return len == 0; }
  bool IsInline() const { return heap == nullptr; }
  const char* Text() const { return heap ? heap : local; }
  operator const char*() const { return Text(); }
  char operator[](int i) const { return Text()[i]; }

  Str& Move(Str& other);
  int Assign(const Str& other);          // returns the new length
  const char* Set(const char* text);     // returns the text pointer
  void Adopt(char* mallocedText);        // takes ownership; null empties
  void Empty();

  void Append(const char* text);         // null ignored
  void AppendStr(const Str& other);
  void AppendChar(char c);               // 0 ignored
  void AppendMany(const char* a, const char* b = nullptr, const char* c = nullptr,
                  const char* d = nullptr);
  void AppendInt(int value);
  // Both format into a 4,096-byte buffer; a longer result is cut at a UTF-8
  // character boundary and reported to the error log (never overflows).
  // They return the new length.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int AppendPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int VPrintf(const char* format, va_list args);
  int AppendVPrintf(const char* format, va_list args);

  void SetAt(int pos, char c);
  int Find(char c) const;                // -1 when absent
  int SetMid(const Str& source, int start, int count);
  int SetMidC(const char* source, int start, int count);
  int ReplaceAll(const char* find, const char* replacement);
  int CompareNoCase(const char* text) const;
  bool StartsWith(const char* text) const;
  bool EndsWith(const char* text) const;
  int CutAtFirst(char c);
  int CutAtLast(char c);
  int RemoveChars(const char* set);
  void Trim();
  void ToCRLF();
  int NextToken(const Str& source, int first);

  // Path helpers. The drive arguments exist for the Win32 shape and are
  // ignored (MakePath) or always emptied (SplitPath).
  int ExtensionOf(const char* path, int withDot);
  void MakePath(const char* drive, const char* folder, const char* name, const char* ext);
  void MakePathStrs(const Str* drive, const Str* folder, const Str* name, const Str* ext);
  void SplitPath(Str* drive, Str* folder, Str* name, Str* ext) const;

  bool operator==(const char* text) const;
  bool operator!=(const char* text) const { return !(*this == text); }

private:
  void SetLength(int n);                 // after writing a terminator at n
  void GrowFor(int n);                   // room for n characters + terminator
  void AssignBytes(const char* p, int n);  // p may point into this text
  void AppendBytes(const char* p, int n);  // p may point into this text

  int len;
  char* heap;
  char local[kLocal];
};

// The trailing decimal digits of a path's file name (without folder and
// extension), empty when the name does not end in a digit; returns `out`.
Str& GetNameDigits(Str& out, const Str& path);

struct StrPair {
  Str first, second;
};
// Splits a text into what precedes its trailing run of digits and that run.
void SplitTrailingDigits(StrPair& out, const Str& text);

// Where the first n bytes of a UTF-8 text may be cut so that no character is
// split: n, or the start of the character they leave incomplete.
int Utf8CutPoint(const char* text, int n);
