#include "harbor/bridge/json_decode.h"

#include <string>
#include <vector>

namespace harbor::bridge {

namespace {

// Bodies from this size on are read twice: once to count every array's elements, then
// into arrays of exactly that size, so that no array is ever grown (a growing array holds
// its old and its new storage at once: three times its size).
constexpr std::size_t kCountFirstFrom = std::size_t{1} << 20;

// The common part of both passes: depth bound and error text.
class Bounded {
 public:
  explicit Bounded(std::size_t max_depth) : m_max_depth(max_depth) {}

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    if (m_error.empty()) m_error = e.what();
    return false;
  }
  const std::string& error() const { return m_error; }

 protected:
  bool enter() {
    if (++m_depth <= m_max_depth) return true;
    if (m_error.empty()) m_error = "JSON nested deeper than " + std::to_string(m_max_depth) + " levels";
    return false;
  }
  void leave() { --m_depth; }

 private:
  std::size_t m_max_depth;
  std::size_t m_depth = 0;
  std::string m_error;
};

// First pass: the element count of every array, in the order the arrays open.
class ArraySizes : public Bounded {
 public:
  using Bounded::Bounded;

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(JsonValue::number_integer_t) { return value(); }
  bool number_unsigned(JsonValue::number_unsigned_t) { return value(); }
  bool number_float(JsonValue::number_float_t, const std::string&) { return value(); }
  bool string(std::string&) { return value(); }
  bool binary(JsonValue::binary_t&) { return value(); }
  bool key(std::string&) { return true; }
  bool start_object(std::size_t) {
    value();
    m_open.push_back(kObject);
    return enter();
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    value();
    m_open.push_back(sizes.size());
    sizes.push_back(0);
    return enter();
  }
  bool end_array() { return close(); }

  std::vector<std::size_t> sizes;

 private:
  static constexpr std::size_t kObject = static_cast<std::size_t>(-1);
  bool value() {
    if (!m_open.empty() && m_open.back() != kObject) ++sizes[m_open.back()];
    return true;
  }
  bool close() {
    m_open.pop_back();
    leave();
    return true;
  }
  std::vector<std::size_t> m_open;  // per open container: its index in `sizes`, or kObject
};

// Builds the value. Pointers into the open containers stay valid: a container only grows
// while it is the innermost one.
class BoundedDom : public Bounded {
 public:
  BoundedDom(JsonValue& root, std::size_t max_depth, const std::vector<std::size_t>* sizes)
      : Bounded(max_depth), m_root(root), m_sizes(sizes) {}

  bool null() { return put(nullptr) != nullptr; }
  bool boolean(bool v) { return put(v) != nullptr; }
  bool number_integer(JsonValue::number_integer_t v) { return put(v) != nullptr; }
  bool number_unsigned(JsonValue::number_unsigned_t v) { return put(v) != nullptr; }
  bool number_float(JsonValue::number_float_t v, const std::string&) { return put(v) != nullptr; }
  bool string(std::string& v) { return put(std::move(v)) != nullptr; }
  bool binary(JsonValue::binary_t& v) { return put(JsonValue::binary(std::move(v))) != nullptr; }
  bool key(std::string& k) {
    m_slot = &m_open.back()->get_ref<JsonValue::object_t&>()[std::move(k)];
    return true;
  }
  bool start_object(std::size_t) {
    if (!enter()) return false;
    m_open.push_back(put(JsonValue::value_t::object));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    if (!enter()) return false;
    JsonValue* array = put(JsonValue::value_t::array);
    if (m_sizes && m_next_size < m_sizes->size()) array->get_ref<JsonValue::array_t&>().reserve((*m_sizes)[m_next_size++]);
    m_open.push_back(array);
    return true;
  }
  bool end_array() { return close(); }

 private:
  template <class V>
  JsonValue* put(V&& v) {
    if (m_open.empty()) {
      m_root = JsonValue(std::forward<V>(v));
      return &m_root;
    }
    JsonValue& parent = *m_open.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<JsonValue::array_t&>();
      elements.emplace_back(std::forward<V>(v));
      return &elements.back();
    }
    *m_slot = JsonValue(std::forward<V>(v));
    return m_slot;
  }
  bool close() {
    m_open.pop_back();
    leave();
    return true;
  }

  JsonValue& m_root;
  const std::vector<std::size_t>* m_sizes;
  std::size_t m_next_size = 0;
  std::vector<JsonValue*> m_open;
  JsonValue* m_slot = nullptr;  // the member a key named, in the innermost object
};

template <class Handler>
bool run(std::string_view text, Handler& handler, std::string& error) {
  try {
    if (JsonValue::sax_parse(text.begin(), text.end(), &handler)) return true;
    error = handler.error().empty() ? std::string("invalid JSON") : handler.error();
  } catch (const JsonValue::exception& e) {
    error = e.what();  // any other failure of the library is still only an error
  } catch (const std::length_error& e) {
    error = e.what();
  }
  return false;
}

}  // namespace

Result<JsonValue> decode_json(std::string_view text, std::size_t max_depth) {
  // A call without arguments sends an empty object: no parser for it.
  if (text == "{}" && max_depth >= 1) return JsonValue::object();
  std::string error;
  std::vector<std::size_t> sizes;
  const bool count_first = text.size() >= kCountFirstFrom;
  if (count_first) {
    ArraySizes counter(max_depth);
    if (!run(text, counter, error)) return make_error(error);
    sizes = std::move(counter.sizes);
  }
  JsonValue root;
  BoundedDom dom(root, max_depth, count_first ? &sizes : nullptr);
  if (!run(text, dom, error)) return make_error(error);
  return root;
}

}  // namespace harbor::bridge
