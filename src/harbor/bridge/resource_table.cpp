#include "harbor/bridge/resource_table.h"

#include "harbor/bridge/texts.h"
#include "harbor/runtime/application.h"

namespace harbor {

Error invalid_resource_id(ResourceId rid) { return make_error(bridge::texts::invalid_resource_id(rid)); }

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(m_lock);
  // Ids are not reused while the table lives; a wrap skips ids still held.
  while (m_resources.count(m_next) || m_next == 0) ++m_next;
  const ResourceId rid = m_next++;
  m_resources.emplace(rid, std::move(resource));
  return rid;
}

Result<void> ResourceTable::close(ResourceId rid) {
  std::shared_ptr<Resource> released;
  {
    std::lock_guard lock(m_lock);
    auto it = m_resources.find(rid);
    if (it == m_resources.end()) return invalid_resource_id(rid);
    released = std::move(it->second);
    m_resources.erase(it);
  }
  // The close work and the destructor run outside the table's lock.
  released->on_close();
  return {};
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(m_lock);
  return m_resources.size();
}

namespace {

struct WindowResourceTables {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> tables;
};

std::shared_ptr<WindowResourceTables> all_tables(const ApplicationHandle& app) {
  return app.app().state_or_create<WindowResourceTables>();
}

}  // namespace

std::shared_ptr<ResourceTable> resource_table(const ApplicationHandle& app, const std::string& window_label) {
  auto all = all_tables(app);
  std::lock_guard lock(all->lock);
  auto& table = all->tables[window_label];
  if (!table) table = std::make_shared<ResourceTable>();
  return table;
}

void forget_resource_table(const ApplicationHandle& app, const std::string& window_label) {
  std::shared_ptr<ResourceTable> gone;
  auto all = all_tables(app);
  std::lock_guard lock(all->lock);
  if (auto it = all->tables.find(window_label); it != all->tables.end()) {
    gone = std::move(it->second);
    all->tables.erase(it);
  }
}

}  // namespace harbor
