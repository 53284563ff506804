#include "harbor/bridge/json_decode.h"

#include <string>

namespace harbor::bridge {

namespace {

// The library's own DOM builder, with the depth counted on the way in: deeper input stops
// the parse before a value exists that a recursive walk (copy, dump) could not finish.
class BoundedDom {
 public:
  BoundedDom(JsonValue& root, std::size_t max_depth) : m_dom(root, false), m_max_depth(max_depth) {}

  bool null() { return m_dom.null(); }
  bool boolean(bool v) { return m_dom.boolean(v); }
  bool number_integer(JsonValue::number_integer_t v) { return m_dom.number_integer(v); }
  bool number_unsigned(JsonValue::number_unsigned_t v) { return m_dom.number_unsigned(v); }
  bool number_float(JsonValue::number_float_t v, const std::string& s) { return m_dom.number_float(v, s); }
  bool string(std::string& v) { return m_dom.string(v); }
  bool binary(JsonValue::binary_t& v) { return m_dom.binary(v); }
  bool key(std::string& v) { return m_dom.key(v); }
  bool start_object(std::size_t n) { return enter() && m_dom.start_object(n); }
  bool end_object() { return leave() && m_dom.end_object(); }
  bool start_array(std::size_t n) { return enter() && m_dom.start_array(n); }
  bool end_array() { return leave() && m_dom.end_array(); }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    if (m_error.empty()) m_error = e.what();
    return false;
  }

  const std::string& error() const { return m_error; }

 private:
  bool enter() {
    if (++m_depth <= m_max_depth) return true;
    if (m_error.empty()) m_error = "JSON nested deeper than " + std::to_string(m_max_depth) + " levels";
    return false;
  }
  bool leave() {
    --m_depth;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<JsonValue> m_dom;
  std::size_t m_max_depth;
  std::size_t m_depth = 0;
  std::string m_error;
};

}  // namespace

Result<JsonValue> decode_json(std::string_view text, std::size_t max_depth) {
  JsonValue root;
  BoundedDom dom(root, max_depth);
  bool ok = false;
  try {
    ok = JsonValue::sax_parse(text.begin(), text.end(), &dom);
  } catch (const JsonValue::exception& e) {
    // The builder is made not to throw; any other library failure is still only an error.
    return make_error(e.what());
  }
  if (!ok) return make_error(dom.error().empty() ? std::string("invalid JSON") : dom.error());
  return root;
}

}  // namespace harbor::bridge
