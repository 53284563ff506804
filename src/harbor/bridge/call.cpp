#include "harbor/bridge/call.h"

#include <algorithm>

namespace harbor::bridge {

namespace {

void empty_containers(JsonValue& value) {
  if (value.is_array()) {
    auto& elements = value.get_ref<JsonValue::array_t&>();
    for (JsonValue& e : elements)
      if (e.is_structured()) empty_containers(e);
    elements.clear();
  } else if (value.is_object()) {
    auto& members = value.get_ref<JsonValue::object_t&>();
    for (auto& [name, e] : members)
      if (e.is_structured()) empty_containers(e);
    members.clear();
  }
}

}  // namespace

BridgeBody::~BridgeBody() {
  if (auto* json = std::get_if<JsonValue>(&m_value); json && json->is_structured()) empty_containers(*json);
}

bool CommandResolver::respond(BridgeResponse response) {
  std::optional<Responder> responder;
  {
    std::lock_guard lock(m_lock);
    if (!m_responder) return false;
    responder.swap(m_responder);
  }
  // Outside the lock: the responder may evaluate scripts or answer the web view.
  (*responder)(m_key, std::move(response), m_callback, m_error);
  return true;
}

CommandResolver::~CommandResolver() {
  try {
    respond(BridgeResponse::failure("command " + m_key + " ended without an answer"));
  } catch (...) {
    // A destructor must not throw; the transport ends the request on its own.
  }
}

const std::string* find_header(const platform::HeaderList& headers, std::string_view name) {
  auto same = [](std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      return lower(x) == lower(y);
    });
  };
  for (const auto& [key, value] : headers)
    if (same(key, name)) return &value;
  return nullptr;
}

}  // namespace harbor::bridge
