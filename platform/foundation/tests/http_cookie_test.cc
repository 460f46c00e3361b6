// Cookies made from their properties, and the dates of their Expires attribute.
#include <gtest/gtest.h>

#include "platform/foundation/cookie_date.h"
#include "platform/foundation/ns_http_cookie.h"

namespace {

using foundation::parseCookieDate;

// The first three lack, in turn, a name, a value, and a domain or origin; the next two have a
// value that is not a URL or a name that is not a string.
TEST(CookieTest, PropertiesNeedANameAValueAndADomainOrOrigin) {
  EXPECT_FALSE(NSHTTPCookie::cookieWithProperties({{"Value", "v"}, {"Domain", "a.test"}}));
  EXPECT_FALSE(NSHTTPCookie::cookieWithProperties({{"Name", "n"}, {"Domain", "a.test"}}));
  EXPECT_FALSE(NSHTTPCookie::cookieWithProperties({{"Name", "n"}, {"Value", "v"}}));
  EXPECT_FALSE(NSHTTPCookie::cookieWithProperties(
      {{"Name", "n"}, {"Value", "v"}, {"OriginURL", "not a url"}}));
  EXPECT_FALSE(NSHTTPCookie::cookieWithProperties(
      {{"Name", int64_t{3}}, {"Value", "v"}, {"Domain", "a.test"}}));

  auto cookie = NSHTTPCookie::cookieWithProperties(
      {{"Name", "n"}, {"Value", "v"}, {"OriginURL", "https://o.test/x"}});
  ASSERT_TRUE(cookie);
  // With no Domain, the domain comes from the OriginURL's host, and the path is "/" even though
  // the URL's path is /x.
  EXPECT_EQ(cookie->domain(), "o.test");
  EXPECT_EQ(cookie->path(), "/");
}

TEST(CookieTest, ExpiresDatesReadInEveryFormServersSendAndRefuseImpossibleDates) {
  // RFC 1123, RFC 850 with a two-digit year, asctime with a space-padded day, and a lower-case
  // form with dashes and no zone all give 784111777.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994", "sun, 6-nov-1994 08:49:37"}) {
    auto date = parseCookieDate(text);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(date->timeIntervalSince1970(), 784111777.0) << text;
  }
  EXPECT_EQ(parseCookieDate("Thu, 29 Feb 2024 00:00:00 GMT")->timeIntervalSince1970(),
            1709164800.0);
  // A two-digit year of 69 is read as 2069: 99 years and 25 leap days from 1970 make 36160 days,
  // or 3124224000 seconds.
  EXPECT_EQ(parseCookieDate("01 Jan 69 00:00:00")->timeIntervalSince1970(), 3124224000.0);
  // Refused in turn: empty text, a word, 29 February in a year that is not a leap year, the year
  // 1600, hour 24, missing seconds, and day 32.
  for (const char* text : {"", "tomorrow", "Fri, 29 Feb 2023 00:00:00 GMT",
                           "Sun, 06 Nov 1600 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
                           "Sun, 06 Nov 1994 08:49 GMT", "Sun, 32 Nov 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(parseCookieDate(text)) << text;
  }
}

}  // namespace
