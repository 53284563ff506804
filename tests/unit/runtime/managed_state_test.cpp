// Managed state: one value per type, found again for every type, also when types without
// linkage (the anonymous namespace) and named ones are managed side by side. The mingw
// runtime's type order is not a strict order for such a mix.
#include <gtest/gtest.h>

#include "harbor/platform/test_double/test_backend.h"
#include "harbor/runtime/application.h"

namespace {

struct Local1 { int v = 0; };
struct Local2 { int v = 0; };
struct Local3 { int v = 0; };
struct Local4 { int v = 0; };
struct Local5 { int v = 0; };
struct Local6 { int v = 0; };

}  // namespace

namespace managed_state_test {

struct Named1 { int v = 0; };
struct Named2 { int v = 0; };
struct Named3 { int v = 0; };
struct Named4 { int v = 0; };
struct Named5 { int v = 0; };
struct Named6 { int v = 0; };

template <class... T>
void manage_in_turn(harbor::Application& app) {
  int next = 0;
  ((app.state_or_create<T>()->v = ++next), ...);
}

template <class... T>
std::vector<int> read_back(harbor::Application& app) {
  std::vector<int> out;
  ((out.push_back(app.state<T>() ? app.state<T>()->v : -1)), ...);
  return out;
}

TEST(ManagedState, EveryTypeFindsItsOwnValueInAMixOfLinkages) {
  harbor::Application app(harbor::ApplicationContext{}, "0123456789abcdefghij",
                          std::make_unique<harbor::platform::TestBackend>());
  manage_in_turn<Named1, Local1, Named2, Local2, Named3, Local3, Named4, Local4, Named5, Local5, Named6, Local6>(app);
  EXPECT_EQ((read_back<Named1, Local1, Named2, Local2, Named3, Local3, Named4, Local4, Named5, Local5, Named6, Local6>(app)),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // state_or_create gives the value already there, manage replaces it.
  EXPECT_EQ(app.state_or_create<Local3>()->v, 6);
  auto replaced = std::make_shared<Named4>();
  replaced->v = 40;
  app.manage(replaced);
  EXPECT_EQ(app.state<Named4>()->v, 40);
  EXPECT_EQ(app.state<Local4>()->v, 8);
}

}  // namespace managed_state_test
