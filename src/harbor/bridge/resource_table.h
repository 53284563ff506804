// Resources the host keeps for the pages under a numeric id, one table per window.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "harbor/support/result.h"

namespace harbor {

class ApplicationHandle;

/// Anything kept in a resource table.
class Resource {
 public:
  virtual ~Resource() = default;
  /// Runs when the page closes the resource, which others may still hold.
  virtual void on_close() {}
};

using ResourceId = std::uint32_t;

/// "The resource id {} is invalid."
Error invalid_resource_id(ResourceId rid);

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);
  /// The resource of that id and type, or the invalid-id error.
  template <class T>
  Result<std::shared_ptr<T>> get(ResourceId rid) const {
    std::lock_guard lock(m_lock);
    auto it = m_resources.find(rid);
    if (it != m_resources.end())
      if (auto typed = std::dynamic_pointer_cast<T>(it->second)) return typed;
    return invalid_resource_id(rid);
  }
  /// Releases the resource, or fails with the invalid-id error.
  Result<void> close(ResourceId rid);
  std::size_t size() const;

 private:
  mutable std::mutex m_lock;
  ResourceId m_next = 1;
  std::map<ResourceId, std::shared_ptr<Resource>> m_resources;
};

/// The resource table of the window with that label (made on first use); shared, so a
/// handler may keep using it while the window goes.
std::shared_ptr<ResourceTable> resource_table(const ApplicationHandle& app, const std::string& window_label);

/// Releases the table of a window that is gone.
void forget_resource_table(const ApplicationHandle& app, const std::string& window_label);

}  // namespace harbor
