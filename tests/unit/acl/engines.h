// Until the URL and URL-pattern engines are merged the tests that need them are skipped.
#pragma once

#include <gtest/gtest.h>

#include "harbor/support/url.h"
#include "harbor/support/url_pattern.h"

namespace acl_test {

inline bool url_engines_available() {
  return harbor::support::Url::parse("http://localhost:3000/").ok() &&
         harbor::support::UrlPattern::parse("http://localhost:3000/*").ok();
}

}  // namespace acl_test

#define ACL_REQUIRE_URL_ENGINES() \
  if (!acl_test::url_engines_available()) GTEST_SKIP() << "URL engines not built yet"
