// The updater's configuration section, and the plugin's setup from it.
#include <gtest/gtest.h>

#include "harbor/plugins/plugins.h"
#include "harbor/plugins/updater/settings.h"
#include "unit/bridge/harness.h"

namespace {

using harbor::JsonValue;
using namespace harbor::plugins::updater;

// Hands the reader a pointer to the parsed value, the same form in which a missing section arrives
// as a null pointer. The value lives until the function returns, which is long enough for the
// call.
harbor::Result<UpdateSettings> read_text(const char* text) {
  const JsonValue value = JsonValue::parse(text);
  return read_update_settings(&value);
}

TEST(UpdateSettings, ObjectFormWithKeysAliasesAndDefaults) {
  // Mixes hyphenated and camel-case keys in one object, since both spellings are accepted, and
  // adds an unknown key that must be ignored rather than refused.
  auto s = read_text(R"({
    "endpoints": ["https://u.test/{{target}}/latest.json"], "pubkey": "KEY",
    "dangerous-accept-invalid-certs": true, "requireSignedVersion": true, "allow-downgrades": true,
    "windows": {"installer-args": ["/D=x"], "installMode": "quiet"}, "unknown": 5})");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->pubkey, "KEY");
  ASSERT_EQ(s->endpoints.size(), 1u);
  // Parsing the address percent-encodes the braces, so `{{target}}` is kept as
  // `%7B%7Btarget%7D%7D`. Code that fills in the placeholder from this text has to look for the
  // encoded form.
  EXPECT_EQ(s->endpoints[0].href(), "https://u.test/%7B%7Btarget%7D%7D/latest.json");
  // The two flags left out of the object come back false, while the three given as true are kept.
  EXPECT_FALSE(s->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(s->dangerous_accept_invalid_certs);
  EXPECT_FALSE(s->dangerous_accept_invalid_hostnames);
  EXPECT_TRUE(s->require_signed_version);
  EXPECT_TRUE(s->allow_downgrades);
  ASSERT_TRUE(s->windows);
  EXPECT_EQ(s->windows->installer_args, std::vector<std::string>{"/D=x"});
  EXPECT_EQ(s->install_mode(), WindowsUpdateInstallMode::Quiet);

  // The public key alone is a complete section: endpoints come back empty and the windows part
  // stays unset, yet install_mode() still answers, with Passive.
  auto bare = read_text(R"({"pubkey": "K"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->endpoints.empty());
  EXPECT_FALSE(bare->windows);
  EXPECT_EQ(bare->install_mode(), WindowsUpdateInstallMode::Passive);
  // An empty windows object differs from a missing one in the settings but gives the same Passive
  // mode, so the default has to apply at both levels.
  auto no_mode = read_text(R"({"pubkey": "K", "windows": {}})");
  ASSERT_TRUE(no_mode);
  EXPECT_EQ(no_mode->install_mode(), WindowsUpdateInstallMode::Passive);
}

TEST(UpdateSettings, ArrayFormByPosition) {
  // Fields are told apart by place alone: the third value is the flag for invalid hostnames, the
  // fourth the endpoints, the fifth the key, the seventh the downgrade flag and the eighth the
  // windows part. Moving a field in the reader changes what existing arrays mean.
  auto s = read_text(
      R"([false, false, true, ["https://a.test/x"], "K", false, true, {"installMode": "basicUi"}])");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_TRUE(s->dangerous_accept_invalid_hostnames);
  EXPECT_TRUE(s->allow_downgrades);
  EXPECT_EQ(s->pubkey, "K");
  EXPECT_EQ(s->install_mode(), WindowsUpdateInstallMode::BasicUi);
  // The array may stop after the key, the last field without a default. Four values are too few
  // and give the length error checked in the next test.
  EXPECT_TRUE(read_text(R"([false, false, false, [], "K"])"));
}

TEST(UpdateSettings, ErrorTexts) {
  // Texts are compared in full, so their wording is part of the contract. Two spellings of one key
  // count as a duplicate even when their values differ, and the message uses the camel-case name.
  // An unknown install mode is answered with the list of accepted ones.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "invalid type: null, expected struct UpdateSettings"},
      {"5", "invalid type: integer `5`, expected struct UpdateSettings"},
      {R"({})", "missing field `pubkey`"},
      {R"({"endpoints": []})", "missing field `pubkey`"},
      {R"({"pubkey": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"pubkey": "K", "allowDowngrades": true, "allow-downgrades": false})", "duplicate field `allowDowngrades`"},
      {R"({"pubkey": "K", "endpoints": "https://a.test"})", "invalid type: string \"https://a.test\", expected a sequence"},
      {R"({"pubkey": "K", "endpoints": ["not a url"]})", "Invalid URL: missing-scheme-non-relative-URL"},
      {R"({"pubkey": "K", "windows": {"installMode": "silent"}})",
       "unknown variant `silent`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "K", "windows": 3})", "invalid type: integer `3`, expected struct WindowsUpdateSettings"},
      {R"([false, false, false, []])", "invalid length 4, expected struct UpdateSettings with 8 elements"},
  };
  for (auto [input, text] : cases) {
    auto s = read_text(input);
    // Stops here if the input was accepted, because the next line reads the error, which exists
    // only on failure.
    ASSERT_FALSE(s) << input;
    EXPECT_EQ(s.error().message, text) << input;
  }
  // A missing section, passed as a null pointer, reads exactly like a JSON null.
  EXPECT_EQ(read_update_settings(nullptr).error().message, "invalid type: null, expected struct UpdateSettings");
}

TEST(UpdateSettings, EndpointsMustBeHttpsUnlessInsecureIsAllowed) {
  auto http = read_text(R"({"pubkey": "K", "endpoints": ["https://a.test", "http://b.test"]})");
  // Reading succeeds with an http endpoint; the scheme is judged in a separate step, so a caller
  // that only reads has not yet checked it.
  ASSERT_TRUE(http);
  // One http address is enough to refuse the list, even though the https one before it is fine.
  EXPECT_EQ(validate_update_endpoints(*http).error().message,
            "The configured updater endpoint must use a secure protocol like `https`.");
  // The same settings pass once the flag is set, which shows that the flag alone decides.
  http->dangerous_insecure_transport_protocol = true;
  EXPECT_TRUE(validate_update_endpoints(*http));
}

// The plugin's registration: the section's fault names the section and the plugin.
TEST(UpdatePlugin, RegistrationReadsTheSection) {
  struct Case {
    const char* section;  // nullptr: no "updater" entry
    const char* error;    // nullptr: registers
  };
  // The messages nest from outside in: the plugin, then the configuration section, then the
  // reader's or validator's own text. The http case shows that registration checks the endpoints
  // as well as reading them, and the last case shows that the flag in the section lifts that
  // check.
  const Case cases[] = {
      {nullptr, "failed to initialize plugin `updater`: error deserializing 'plugins.updater' within the application's "
                "configuration: invalid type: null, expected struct UpdateSettings"},
      {R"({"endpoints": ["https://a.test/x"]})",
       "failed to initialize plugin `updater`: error deserializing 'plugins.updater' within the application's "
       "configuration: missing field `pubkey`"},
      {R"({"pubkey": "K", "endpoints": ["http://a.test/x"]})",
       "failed to initialize plugin `updater`: error deserializing 'plugins.updater' within the application's "
       "configuration: The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"pubkey": "K", "endpoints": ["http://a.test/x"], "dangerousInsecureTransportProtocol": true})", nullptr},
  };
  for (const auto& c : cases) {
    // A new context and harness for each case, so settings and state from one registration cannot
    // reach the next.
    auto context = bridge_test::Harness::default_context();
    // With no section the entry is left out altogether, so the plugin meets a missing setting and
    // not an explicit null.
    if (c.section) context.config.plugins.insert_plugin_setting("updater", JsonValue::parse(c.section));
    bridge_test::Harness h(std::move(context));
    auto r = h.handle->register_plugin(harbor::plugins::init_updater_plugin());
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
      // A failed registration must not leave updater state behind; on success both the state and
      // the "updater" module are there.
      EXPECT_FALSE(h.app->state<UpdaterState>());
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_TRUE(h.app->state<UpdaterState>());
      EXPECT_TRUE(h.state().module("updater"));
    }
  }
}

}  // namespace
