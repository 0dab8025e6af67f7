/*
 * Fixes how a URI is reduced to the origin text: lower-case scheme, "://", host, and the port
 * unless it is dropped as a default. User info, path, query and fragment are left out, and text
 * without "://" gives "null". Every table goes through expect_origins, which prints the failing
 * URI.
 */
#include "wire/url_origin.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirelo {
namespace {

struct OriginCase {
  const char* uri;
  const char* origin;
};

void expect_origins(const std::vector<OriginCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(url_origin(c.uri), c.origin) << c.uri;
}

// Since the host keeps its case, comparing two origins as plain text treats Example.COM and
// example.com as different.
TEST(UrlOrigin, LowerCasesTheSchemeButKeepsTheHostCase) {
  expect_origins({
      {"HTTPS://Example.COM/path", "https://Example.COM"},
      {"Http://MiXeD.test:8080/", "http://MiXeD.test:8080"},
      {"custom-Scheme://App.Local/index.html", "custom-scheme://App.Local"},
  });
}

// 443 goes only with https and 80 only with http, so ws keeps its 80. Port 0 is dropped for custom
// schemes too. The whole number is compared: 4430 stays although it begins with 443.
TEST(UrlOrigin, DropsOnlyTheDefaultPortOfItsOwnScheme) {
  expect_origins({
      {"https://a.test:443/x", "https://a.test"},
      {"http://a.test:80/x", "http://a.test"},
      {"http://a.test:443/x", "http://a.test:443"},
      {"https://a.test:80/x", "https://a.test:80"},
      {"HTTPS://a.test:443", "https://a.test"},
      {"ws://a.test:80/", "ws://a.test:80"},
      {"https://a.test:0/", "https://a.test"},
      {"custom://a.test:0", "custom://a.test"},
      {"https://a.test:4430/", "https://a.test:4430"},
      {"https://a.test:8443?q=1", "https://a.test:8443"},
      {"http://a.test:80#frag", "http://a.test"},
  });
}

// The port is looked for after the closing bracket; otherwise the address ending in ::443 would
// lose its last group as a default port.
TEST(UrlOrigin, KeepsTheColonsOfABracketedIpv6Host) {
  expect_origins({
      {"http://[::1]/", "http://[::1]"},
      {"http://[::1]:80/", "http://[::1]"},
      {"https://[2001:db8::7]:8443/a", "https://[2001:db8::7]:8443"},
      {"https://[2001:db8::443]/", "https://[2001:db8::443]"},
  });
}

TEST(UrlOrigin, EveryFileUriHasTheSameOrigin) {
  expect_origins({
      {"file:///C:/app/index.html", "file://"},
      {"FILE://server/share/x.html", "file://"},
      {"file://", "file://"},
  });
}

TEST(UrlOrigin, TextWithoutSchemeSeparatorIsNull) {
  expect_origins({
      {"", "null"},
      {"about:blank", "null"},
      {"data:text/html,<p>", "null"},
      {"example.com/index.html", "null"},
      {"https:/one-slash.test", "null"},
  });
}

TEST(UrlOrigin, EmptyAuthorityKeepsTheSchemeAlone) {
  expect_origins({
      {"https://", "https://"},
      {"http:///path", "http://"},
      {"app://?x", "app://"},
  });
}

TEST(UrlOrigin, UserInfoNeverPassesForTheHost) {
  expect_origins({
      {"https://trusted.example@evil.test/", "https://evil.test"},
      {"https://user:pw@host.test:443/", "https://host.test"},
      {"https://a@b@evil.test:8443/x", "https://evil.test:8443"},
      {"http://user:80@host.test/", "http://host.test"},
      {"https://trusted.example@[::1]:443/", "https://[::1]"},
      // An "@" after the authority belongs to the path.
      {"https://host.test/@other.test", "https://host.test"},
      {"https://host.test?u=a@b", "https://host.test"},
  });
}

}  // namespace
}  // namespace mirelo
