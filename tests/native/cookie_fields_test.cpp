/*
 * Checks how cookie fields become a JSON record, how expiry converts between seconds and whole
 * milliseconds, and how same-site words map to numbers and back. The expiry test feeds the result
 * of one conversion into the other, so a change to the rounding in either shows up there. Deletion
 * is checked as an exact comparison of name, domain and path.
 */
#include "services/cookie_fields.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mirelo {
namespace {

TEST(CookieFields, RecordCarriesEveryFieldQuoted) {
  CookieFields c;
  c.name = "sid";
  c.value = "a\"b\\c";
  c.domain = ".example.com";
  c.path = "/";
  c.is_session = false;
  // The record holds milliseconds while the field holds seconds, so the half second survives:
  // 1700000000.5 becomes 1700000000500.
  c.expires = 1700000000.5;
  c.secure = true;
  c.http_only = false;
  c.same_site = 2;
  EXPECT_EQ(cookie_record_json(c),
            R"({"name":"sid","value":"a\"b\\c","domain":".example.com","path":"/","expires":1700000000500,)"
            R"("secure":true,"httpOnly":false,"sameSite":"strict"})");
}

TEST(CookieFields, ExpiryAndSameSiteTable) {
  const struct {
    bool session;
    double seconds;
    const char* expected;  // null: no expiry
  } expiries[] = {
      {true, 1700000000.0, nullptr},  // a session cookie has none whatever it holds
      {false, -1.0, nullptr},
      {false, 0.0, "0"},
      {false, 1.2345, "1235"},
  };
  // A negative time means no expiry, yet 0 is a real one. The last row pins the rounding: 1.2345 s
  // is 1234.5 ms and must give 1235, where truncation would give 1234.
  for (const auto& e : expiries) {
    auto ms = cookie_expires_ms(e.session, e.seconds);
    if (!e.expected) {
      EXPECT_FALSE(ms.has_value()) << e.seconds;
    } else {
      ASSERT_TRUE(ms.has_value()) << e.seconds;
      EXPECT_EQ(*ms, std::atoll(e.expected));
    }
  }
  const struct {
    int kind;
    const char* name;
  } kinds[] = {{0, "none"}, {1, "lax"}, {2, "strict"}, {7, "none"}};
  // The unknown kind 7 must still produce a valid word, "none". The closing quote in the search
  // text keeps a longer word from matching.
  for (const auto& k : kinds) {
    CookieFields c;
    c.same_site = k.kind;
    EXPECT_NE(cookie_record_json(c).find(std::string("\"sameSite\":\"") + k.name + "\""), std::string::npos);
  }
  EXPECT_EQ(same_site_kind("lax"), 1);
  EXPECT_EQ(same_site_kind("strict"), 2);
  EXPECT_EQ(same_site_kind("none"), 0);
  EXPECT_FALSE(same_site_kind("Lax").has_value());
  EXPECT_FALSE(same_site_kind("").has_value());
}

// Milliseconds set, divided into the seconds the cookie manager keeps, must
// read back as the same milliseconds: truncation loses one for many values.
TEST(CookieFields, AnExpirySetReadsBackUnchanged) {
  // ms / 1000 * 1000 falls just short of ms for many values (1001 among them).
  for (long long start : {0LL, 1700000000000LL}) {
    for (long long ms = start; ms < start + 20000; ++ms) {
      auto back = cookie_expires_ms(false, cookie_expires_seconds(std::to_string(ms)));
      ASSERT_TRUE(back.has_value());
      ASSERT_EQ(*back, ms);
    }
  }
}

// No field is normalised before the comparison: the leading dot of the domain counts, an empty
// path does not stand for "/", and the name is case-sensitive.
TEST(CookieFields, DeletionMatchesExactFieldsOnly) {
  CookieFields c;
  c.name = "sid";
  c.domain = ".example.com";
  c.path = "/";
  EXPECT_TRUE(cookie_matches(c, "sid", ".example.com", "/"));
  EXPECT_FALSE(cookie_matches(c, "sid", "example.com", "/"));
  EXPECT_FALSE(cookie_matches(c, "sid", ".example.com", ""));
  EXPECT_FALSE(cookie_matches(c, "SID", ".example.com", "/"));
}

}  // namespace
}  // namespace mirelo
