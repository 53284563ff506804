// The app, image and resources modules through the bridge, and the installer-kind marker.
#include <gtest/gtest.h>

#include "harbor/runtime/installer_kind.h"
#include "harbor/bridge/resource_table.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    for (const char* key : {"plugin:app|version", "plugin:app|name", "plugin:app|identifier", "plugin:app|harbor_version",
                            "plugin:app|bundle_type", "plugin:app|supports_multiple_windows",
                            "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:image|new",
                            "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|rgba", "plugin:image|size",
                            "plugin:resources|close"})
      h.gate->granted.insert(key);
  }
  // The answer's outcome and its body as JSON (raw bodies as an array of bytes).
  std::pair<std::string, JsonValue> call(const std::string& key, const JsonValue& payload = JsonValue::object()) {
    auto answer = h.call(key, payload);
    if (!answer) return {"none", nullptr};
    if (*header(*answer, "Content-Type") == "application/octet-stream") return {*header(*answer, bridge::kOutcomeHeader), JsonValue(answer->body)};
    return {*header(*answer, bridge::kOutcomeHeader), JsonValue::parse(answer->body)};
  }
  Harness h;
};

using Outcome = std::pair<std::string, JsonValue>;

TEST_F(ModulesTest, AppFacts) {
  EXPECT_EQ(call("plugin:app|version"), (Outcome{"ok", "0.1.7"}));
  EXPECT_EQ(call("plugin:app|name"), (Outcome{"ok", "Quorvane"}));
  EXPECT_EQ(call("plugin:app|identifier"), (Outcome{"ok", "com.quorvane.app"}));
  EXPECT_EQ(call("plugin:app|harbor_version"), (Outcome{"ok", "1.0.0"}));
  EXPECT_EQ(call("plugin:app|bundle_type"), (Outcome{"ok", "nsis"}));
  EXPECT_EQ(call("plugin:app|supports_multiple_windows"), (Outcome{"ok", true}));
  EXPECT_EQ(call("plugin:app|register_listener"), (Outcome{"error", "Command register_listener not found"}));
  EXPECT_EQ(call("plugin:app|remove_listener"), (Outcome{"error", "Command remove_listener not found"}));
}

TEST_F(ModulesTest, ImageLifecycle) {
  const JsonValue pixels = JsonValue::array({1, 2, 3, 4, 5, 6, 7, 8});
  auto created = call("plugin:image|new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  ASSERT_EQ(created.first, "ok");
  const JsonValue rid = created.second;
  ASSERT_TRUE(rid.is_number_unsigned());

  EXPECT_EQ(call("plugin:image|rgba", {{"rid", rid}}), (Outcome{"ok", pixels}));
  EXPECT_EQ(call("plugin:image|size", {{"rid", rid}}), (Outcome{"ok", {{"width", 2}, {"height", 1}}}));
  // The members keep their stated order on both transports, not the sorted one.
  EXPECT_EQ(text_of(h.call("plugin:image|size", {{"rid", rid}})->body), R"({"width":2,"height":1})");
  const auto scripts = h.post(h.posted_call("plugin:image|size", {{"rid", rid}}, true));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(R"({"width":2,"height":1})"), std::string::npos) << scripts[0];
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}), (Outcome{"ok", nullptr}));
  const std::string invalid = "The resource id " + rid.dump() + " is invalid.";
  EXPECT_EQ(call("plugin:image|size", {{"rid", rid}}), (Outcome{"error", invalid}));
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}), (Outcome{"error", invalid}));
}

TEST_F(ModulesTest, ImageFailures) {
  EXPECT_EQ(call("plugin:image|from_bytes", {{"bytes", JsonValue::array()}}),
            (Outcome{"error", "creating an image from bytes is not supported in this build"}));
  EXPECT_EQ(call("plugin:image|from_path", {{"path", "/x.png"}}),
            (Outcome{"error", "creating an image from a path is not supported in this build"}));
  EXPECT_EQ(call("plugin:image|new", {{"rgba", JsonValue::array()}, {"width", 1}}),
            (Outcome{"error", "command new missing required key height"}));
  // Pixel data that does not fit the size is refused rather than read past its end.
  EXPECT_EQ(call("plugin:image|new", {{"rgba", JsonValue::array({1, 2, 3})}, {"width", 1}, {"height", 1}}),
            (Outcome{"error", "invalid args `rgba` for command `new`: expected width * height * 4 bytes, got 3"}));
  EXPECT_EQ(call("plugin:image|new", {{"rgba", JsonValue::array({1, 2, 3, 256})}, {"width", 1}, {"height", 1}}).second,
            "invalid args `rgba` for command `new`: invalid value: expected u8");
  EXPECT_EQ(call("plugin:image|rgba", {{"rid", 999}}), (Outcome{"error", "The resource id 999 is invalid."}));
}

TEST_F(ModulesTest, ResourcesBelongToTheirWindow) {
  auto created = call("plugin:image|new", {{"rgba", JsonValue::array({0, 0, 0, 0})}, {"width", 1}, {"height", 1}});
  ASSERT_EQ(created.first, "ok");
  // Another window's table does not hold it.
  EXPECT_FALSE(harbor::resource_table(*h.handle, "other")->get<harbor::Resource>(created.second.get<std::uint32_t>()));
  EXPECT_TRUE(harbor::resource_table(*h.handle, "main")->get<harbor::Resource>(created.second.get<std::uint32_t>()));
}

TEST(InstallerKind, MarkerCodes) {
  EXPECT_EQ(harbor::installer_kind_marker(), "HARBOR__BUNDLE_TYPE_VAR_NSS");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HARBOR__BUNDLE_TYPE_VAR_DEB", "deb"},     {"HARBOR__BUNDLE_TYPE_VAR_RPM", "rpm"},
      {"HARBOR__BUNDLE_TYPE_VAR_APP", "appimage"}, {"HARBOR__BUNDLE_TYPE_VAR_PAC", "unknown"},
      {"HARBOR__BUNDLE_TYPE_VAR_MSI", "msi"},     {"HARBOR__BUNDLE_TYPE_VAR_NSS", "nsis"},
      {"HARBOR__BUNDLE_TYPE_VAR_XYZ", "unknown"}, {"HARBOR__BUNDLE_TYPE_VAR_NSSS", "unknown"},
      {"OTHER___BUNDLE_TYPE_VAR_NSS", "unknown"},
  };
  for (const auto& [marker, name] : cases) EXPECT_EQ(harbor::installer_kind_name(marker), name) << marker;
}

}  // namespace
}  // namespace bridge_test
