/*
 * Parses JSON text, or bytes in a format the caller names, into a document with a limit on
 * nesting. Parser events pass through a reader that counts open objects and arrays and forwards
 * the rest to the library's builder. Errors leave as exceptions, so a returned document is
 * complete.
 */
#include "ml/nerova/mljson.h"

namespace ML::Util {
namespace {

using nlohmann::json;

// nlohmann's own document builder, refusing a level past the cap before it
// is made.
class DepthLimitedReader : public nlohmann::json_sax<json> {
 public:
  DepthLimitedReader(json& root, int maxDepth) : dom(root), maxDepth(maxDepth) {}
  bool null() override { return dom.null(); }
  bool boolean(bool v) override { return dom.boolean(v); }
  bool number_integer(number_integer_t v) override { return dom.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return dom.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override { return dom.number_float(v, s); }
  bool string(string_t& v) override { return dom.string(v); }
  bool binary(binary_t& v) override { return dom.binary(v); }
  // enter has to run first: it throws before the builder creates the level that is too deep.
  bool start_object(std::size_t n) override { return enter() && dom.start_object(n); }
  bool key(string_t& v) override { return dom.key(v); }
  bool end_object() override { return leave() && dom.end_object(); }
  bool start_array(std::size_t n) override { return enter() && dom.start_array(n); }
  bool end_array() override { return leave() && dom.end_array(); }
  // nlohmann's builder throws what it is given as the base class; the
  // callers of json::parse catch parse_error, so the kind is kept.
  bool parse_error(std::size_t position, const std::string& last,
                   const nlohmann::detail::exception& e) override {
    if (const auto* syntax = dynamic_cast<const json::parse_error*>(&e)) throw *syntax;
    if (const auto* range = dynamic_cast<const json::out_of_range*>(&e)) throw *range;
    return dom.parse_error(position, last, e);
  }

 private:
  bool enter() {
    // Counts levels open at the same time, not containers in total. With maxDepth 2, [[1],[2]]
    // passes and [[[1]]] throws at its third bracket; with 0 only a bare value passes.
    if (++depth > maxDepth)
      throw json::parse_error::create(
          101, 0, "the document nests deeper than " + std::to_string(maxDepth) + " levels", nullptr);
    return true;
  }
  bool leave() {
    --depth;
    return true;
  }
  nlohmann::detail::json_sax_dom_parser<json> dom;
  const int maxDepth;
  int depth = 0;
};

template <class Input>
json parseLimited(Input first, Input last, json::input_format_t format, int maxDepth) {
  json doc;
  // The builder inside the reader writes through a reference to doc, so doc has to be declared
  // first and outlive it.
  DepthLimitedReader reader(doc, maxDepth);
  // Strict mode refuses anything but whitespace after a JSON text's end. The bool result can go
  // unread because the builder throws on errors by default.
  json::sax_parse(first, last, &reader, format, /*strict=*/true);
  return doc;
}

}  // namespace

// Empty text is a syntax error and throws parse_error; it does not give a null document.
json parseJson(const std::string& text, int maxDepth) {
  return parseLimited(text.begin(), text.end(), json::input_format_t::json, maxDepth);
}

json parseJson(const uint8_t* bytes, size_t size, json::input_format_t format, int maxDepth) {
  return parseLimited(bytes, bytes + size, format, maxDepth);
}

}  // namespace ML::Util
