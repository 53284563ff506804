// Result type for expected failures: a value or an error text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace harbor {

/// An expected failure, carrying the text that reaches the caller (often the page).
struct Error {
  std::string message;
};

/// A value or an Error. std::expected is C++23; this is the small subset we use.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : m_data(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return m_data.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_data); }
  const T& value() const& { return std::get<0>(m_data); }
  T&& value() && { return std::get<0>(std::move(m_data)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(m_data); }
  Error&& take_error() { return std::get<1>(std::move(m_data)); }

 private:
  std::variant<T, Error> m_data;
};

/// A reference to a value that lives elsewhere (an argument inside a call's body), or an
/// Error; reads without copying.
template <class T>
class [[nodiscard]] Result<T&> {
 public:
  Result(T& value) : m_value(&value) {}                                  // NOLINT: implicit by design
  Result(Error error) : m_value(nullptr), m_error(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return m_value != nullptr; }
  explicit operator bool() const { return ok(); }

  T& value() const { return *m_value; }
  T& operator*() const { return *m_value; }
  T* operator->() const { return m_value; }

  const Error& error() const { return m_error; }
  Error&& take_error() { return std::move(m_error); }

 private:
  T* m_value;
  Error m_error;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT: implicit by design

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return m_error; }
  Error&& take_error() { return std::move(m_error); }

 private:
  Error m_error;
  bool m_failed = false;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace harbor
