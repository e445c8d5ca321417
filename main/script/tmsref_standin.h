// Stand-in for the scripting language's values until its interpreter is
// built: the reference-counted object base with its element list, the
// value a script passes and gets back, a list, a transform, an image
// object and the run-time error report. Only what the script objects over
// C++ libraries need.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ImgBuffer;
class TmsRef;

// A value as a script sees it.
struct TmsValue {
  enum Type { kNone, kNumber, kString, kPoint, kTransform, kObject };
  Type type = kNone;
  double number = 0;
  std::string text;
  double point[3] = {0, 0, 0};
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // of a transform
  TmsRef* object = nullptr;                                    // referenced while held

  TmsValue() = default;
  TmsValue(const TmsValue& other);
  TmsValue& operator=(const TmsValue& other);
  ~TmsValue();
  static TmsValue Number(double v);
  static TmsValue Text(const std::string& s);
  static TmsValue Point(double x, double y, double z = 0);
  static TmsValue Object(TmsRef* object);
};

// The interpreter's side a script object reports to, with the state the
// camera view's script overlay uses: the script name, the stop flag, the
// globals ("frame" among them), the graphics owner and a table of the
// script's functions (each a C++ callable until scripts are parsed).
class Tamsel {
public:
  using Function = std::function<TmsValue(Tamsel*, const std::vector<TmsValue>&)>;
  // A script run-time error: the run stops with this message.
  void ExecError(const char* message) { errors.emplace_back(message); }
  // The function a global names, or null when the name is undefined.
  const Function* GetFunction(const std::string& name) const {
    auto it = functions.find(name);
    return it == functions.end() ? nullptr : &it->second;
  }
  std::vector<std::string> errors;
  std::string scriptName;
  std::string graphicsOwner;  // "SetGraphicsOwner"; empty by default
  int stopFlag = 0;
  std::map<std::string, TmsValue> globals;
  std::map<std::string, Function> functions;
};

class TmsRef {
public:
  TmsRef();
  virtual ~TmsRef();
  TmsRef(const TmsRef&) = delete;
  TmsRef& operator=(const TmsRef&) = delete;

  TmsRef* AddRef();
  // The release that leaves no reference deletes the object.
  void Release();
  virtual TmsRef* Clone() = 0;
  virtual int Kind() { return 3; }
  virtual int Compare(TmsRef* other);
  virtual const char* TypeName() = 0;
  virtual std::string Describe() = 0;
  // False when the name is not one of the object's (the interpreter then
  // deals with it).
  virtual bool GetAttribute(const std::string& name, TmsValue* out) { return false; }
  virtual bool SetAttribute(const std::string& name, const TmsValue& value) { return false; }
  virtual bool Eval(const std::string& method, const std::vector<TmsValue>& args, TmsValue* out) { return false; }

  // The element list: values referenced while listed (null allowed).
  int ElementCount() const { return count; }
  TmsRef* ElementAt(int i) const;
  void SetElement(int i, TmsRef* value);
  void InsertElement(int i, TmsRef* value);
  void RemoveElement(int i);
  void ReserveElements(int n);
  int ElementCapacity() const { return capacity; }

  int refs = 0;
  Tamsel* interpreter = nullptr;
  int sourceLine = 0;
  // Script objects alive in the process.
  static std::atomic<int> liveCount;

private:
  TmsRef** elements = nullptr;
  int count = 0, capacity = 0;
};

// A script list. Besides its elements it may carry named values.
class ListThing : public TmsRef {
public:
  TmsRef* Clone() override;
  const char* TypeName() override { return "List"; }
  std::string Describe() override;
  // The named value, or null.
  const TmsValue* Named(const std::string& name) const {
    for (const auto& n : named)
      if (n.first == name) return &n.second;
    return nullptr;
  }
  std::vector<std::pair<std::string, TmsValue>> named;
};

// An image object: holds a buffer reference, or none.
class QilImageThing : public TmsRef {
public:
  explicit QilImageThing(ImgBuffer* image);  // takes a reference
  ~QilImageThing() override;
  TmsRef* Clone() override;
  const char* TypeName() override { return "QilImage"; }
  std::string Describe() override;
  ImgBuffer* image;
};
