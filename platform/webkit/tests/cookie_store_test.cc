// Cookies, their store and the website data around them.
#include <gtest/gtest.h>

#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/webkit/testing/website_data_controls.h"
#include "platform/webkit/webkit.h"

namespace {

TEST(CookieTest, StoresReplaceCookiesOfTheSameNameDomainAndPath) {
  auto store = makeObject<WKHTTPCookieStore>();
  // The domains A.test and a.test count as one, so this cookie with value 2 replaces the one with
  // value 1.
  store->setCookie(
      NSHTTPCookie::cookieWithProperties({{"Name", "n"}, {"Value", "1"}, {"Domain", "A.test"}}),
      nullptr);
  store->setCookie(
      NSHTTPCookie::cookieWithProperties({{"Name", "n"}, {"Value", "2"}, {"Domain", "a.test"}}),
      nullptr);
  // The /p path makes a third, separate cookie. The next cookie's domain is built with an explicit
  // length of 8, so it keeps the NUL and the x after a.test; a bare literal would stop at the NUL
  // and equal a.test.
  store->setCookie(NSHTTPCookie::cookieWithProperties(
                       {{"Name", "n"}, {"Value", "3"}, {"Domain", "a.test"}, {"Path", "/p"}}),
                   nullptr);
  // A domain that only starts like another is another domain.
  store->setCookie(NSHTTPCookie::cookieWithProperties(
                       {{"Name", "n"}, {"Value", "4"}, {"Domain", std::string("a.test\0x", 8)}}),
                   nullptr);
  std::optional<std::vector<std::shared_ptr<NSHTTPCookie>>> all;
  store->getAllCookies([&](auto cookies) { all = std::move(cookies); });
  EXPECT_FALSE(all);  // answered on a later turn
  // runUntil pumps the main queue until the callback has filled all.
  dispatch::testing::runUntil([&] { return all.has_value(); });
  // Four sets leave three cookies, because only the second replaced an earlier one.
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0]->value(), "2");
  EXPECT_EQ((*all)[1]->value(), "3");
  EXPECT_EQ((*all)[2]->value(), "4");
}

// Pumps the main queue until the store answers; if runUntil gives up, the EXPECT records a failure
// and an empty list is returned.
std::vector<std::shared_ptr<NSHTTPCookie>> allCookies(WKHTTPCookieStore& store) {
  std::optional<std::vector<std::shared_ptr<NSHTTPCookie>>> all;
  store.getAllCookies([&](auto cookies) { all = std::move(cookies); });
  EXPECT_TRUE(dispatch::testing::runUntil([&] { return all.has_value(); }));
  return all.value_or(std::vector<std::shared_ptr<NSHTTPCookie>>{});
}

// The extra properties are appended after Name, Value and Domain, so a case's own attributes come
// after the base ones.
std::shared_ptr<NSHTTPCookie> cookie(const std::string& name, AnyValue::Dictionary more = {}) {
  AnyValue::Dictionary properties{{"Name", name}, {"Value", "v"}, {"Domain", "a.test"}};
  properties.insert(properties.end(), more.begin(), more.end());
  return NSHTTPCookie::cookieWithProperties(std::move(properties));
}

TEST(CookieTest, ExpiredCookiesAreNeverStoredAndRemoveTheCookieTheyMatch) {
  const AnyValue::Dictionary expired[] = {
      {{"Max-Age", "0"}},
      {{"Max-Age", "-1"}},
      {{"Max-Age", int64_t{0}}},
      {{"Expires", "Thu, 01 Jan 1970 00:00:00 GMT"}},
      {{"Expires", "Sunday, 06-Nov-94 08:49:37 GMT"}},
      {{"Expires", "Sun Nov  6 08:49:37 1994"}},
      {{"Expires", "Wed, 21-Oct-2015 07:28:00 GMT"}},
      // Max-Age wins over Expires, either way round.
      {{"Expires", "Wed, 21 Oct 2099 07:28:00 GMT"}, {"Max-Age", "0"}},
  };
  auto store = makeObject<WKHTTPCookieStore>();
  // The store is reused, and each pass first sets a live n so that the expired n has something to
  // remove every time.
  for (const auto& properties : expired) {
    store->setCookie(cookie("n"), nullptr);
    store->setCookie(cookie("n", properties), nullptr);
    store->setCookie(cookie("fresh", properties), nullptr);
    // Streaming the first attribute's name shows which kind of expiry failed, such as Max-Age or
    // Expires.
    EXPECT_TRUE(allCookies(*store).empty()) << properties.front().first;
    EXPECT_TRUE(store->storedCookies().empty()) << properties.front().first;
  }
  const AnyValue::Dictionary live[] = {
      {{"Max-Age", "3600"}},
      {{"Expires", "Wed, 21 Oct 2099 07:28:00 GMT"}},
      {{"Expires", "Thu, 01 Jan 1970 00:00:00 GMT"}, {"Max-Age", "3600"}},
      // A date that cannot be read leaves a cookie for the session.
      {{"Expires", "tomorrow"}},
  };
  for (const auto& properties : live) {
    // Each pass sets n again, replacing the earlier one, so the count stays at one even for the
    // unreadable Expires date.
    store->setCookie(cookie("n", properties), nullptr);
    EXPECT_EQ(allCookies(*store).size(), 1u) << properties.front().first;
  }
}

TEST(CookieTest, StoresKeepCookiesOfTheSizesAndNumbersBrowsersKeep) {
  auto store = makeObject<WKHTTPCookieStore>();
  auto set = [&](AnyValue::Dictionary properties) {
    store->setCookie(NSHTTPCookie::cookieWithProperties(std::move(properties)), nullptr);
  };
  // Past the sizes browsers keep, a cookie is not stored.
  set({{"Name", "n"}, {"Value", std::string(4096, 'v')}, {"Domain", "a.test"}});
  set({{"Name", "n"}, {"Value", "v"}, {"Domain", std::string(1025, 'a')}});
  set({{"Name", "n"}, {"Value", "v"}, {"Domain", "a.test"}, {"Path", std::string(1025, '/')}});
  set({{"Name", "n"}, {"Value", "v"}, {"Domain", "a.test"}, {"Port", std::string(2000, '8')}});
  set({{"Name", "n"}, {"Value", "v"}, {"Domain", "a.test"}, {"Expires", std::string(1025, 'x')}});
  // A 4096-byte value, 1025-byte domain, path or Expires, and a 2000-byte port each keep a cookie
  // out of the store.
  EXPECT_TRUE(store->storedCookies().empty());
  set({{"Name", "n"}, {"Value", std::string(4095, 'v')}, {"Domain", "a.test"}});
  // A 4095-byte value is kept.
  EXPECT_EQ(store->storedCookies().size(), 1u);

  // A domain keeps its 180 latest cookies, whatever the case of its name or a leading dot.
  for (int i = 0; i < 200; ++i) {
    set({{"Name", "c" + std::to_string(i)},
         {"Value", "v"},
         {"Domain", i % 2 ? "D.test" : ".d.test"}});
  }
  // All 200 cookies land in one domain, since D.test and .d.test count as the same. The 20 oldest,
  // c0 to c19, go, which leaves 180. Adding n from a.test makes 181.
  auto stored = store->storedCookies();
  ASSERT_EQ(stored.size(), 181u);
  // Stored cookies run oldest first, so n is at index 0 and c20 at index 1.
  EXPECT_EQ(stored[1].cookie->name(), "c20");
  EXPECT_EQ(stored.back().cookie->name(), "c199");

  // The store keeps its 3,000 latest in all.
  for (int i = 0; i < 3100; ++i) {
    set({{"Name", "e" + std::to_string(i)},
         {"Value", "v"},
         {"Domain", "e" + std::to_string(i % 20) + ".test"}});
  }
  // With 181 cookies plus 3100 new ones, 3281 are offered. Each of the 20 domains gets 155, under
  // the per-domain cap. Dropping the 281 oldest removes n, the 180 c cookies, and e0 to e99.
  stored = store->storedCookies();
  ASSERT_EQ(stored.size(), 3000u);
  EXPECT_EQ(stored.front().cookie->name(), "e100");
  EXPECT_EQ(stored.back().cookie->name(), "e3099");
}

TEST(WebsiteDataTest, RecordsGroupTypesBySiteAndRemovalHonoursTheDate) {
  // Local storage is dated 100 and the disk cache 200, both for a.test; the cookie is for .b.test.
  auto store = WKWebsiteDataStore::nonPersistentDataStore();
  webkit::testing::addWebsiteData(*store, WKWebsiteDataTypeLocalStorage, "a.test",
                                  NSDate::dateWithTimeIntervalSince1970(100));
  webkit::testing::addWebsiteData(*store, WKWebsiteDataTypeDiskCache, "a.test",
                                  NSDate::dateWithTimeIntervalSince1970(200));
  store->httpCookieStore()->setCookie(
      NSHTTPCookie::cookieWithProperties({{"Name", "n"}, {"Value", "v"}, {"Domain", ".b.test"}}),
      nullptr);

  std::vector<std::shared_ptr<WKWebsiteDataRecord>> records;
  bool fetched = false;
  store->fetchDataRecordsOfTypes(
      {WKWebsiteDataTypeLocalStorage, WKWebsiteDataTypeDiskCache, WKWebsiteDataTypeCookies},
      [&](auto found) {
        records = std::move(found);
        fetched = true;
      });
  dispatch::testing::runUntil([&] { return fetched; });
  ASSERT_EQ(records.size(), 2u);
  // Records are grouped by site, so the two a.test types make one record. b.test is shown without
  // the leading dot of its cookie's domain.
  EXPECT_EQ(records[0]->displayName(), "a.test");
  EXPECT_EQ(records[0]->dataTypes().size(), 2u);
  EXPECT_EQ(records[1]->displayName(), "b.test");

  bool removed = false;
  store->removeDataOfTypes({WKWebsiteDataTypeLocalStorage, WKWebsiteDataTypeDiskCache},
                           NSDate::dateWithTimeIntervalSince1970(150), [&] { removed = true; });
  dispatch::testing::runUntil([&] { return removed; });
  auto left = webkit::testing::websiteData(*store);
  ASSERT_EQ(left.size(), 1u);
  // The disk cache entry, dated 200, was removed; local storage, dated 100, predates the cutoff
  // and stays.
  EXPECT_EQ(left[0].dataType, WKWebsiteDataTypeLocalStorage);
  // Cookies were not among the types removed, so the b.test cookie is still stored.
  EXPECT_EQ(store->httpCookieStore()->storedCookies().size(), 1u);
}

TEST(UserContentTest, DuplicateHandlerNamesKeepTheFirstHandler) {
  struct Handler : WKScriptMessageHandler {
    void userContentController(const std::shared_ptr<WKUserContentController>&,
                               const std::shared_ptr<WKScriptMessage>&) override {}
  };
  auto controller = makeObject<WKUserContentController>();
  auto first = std::make_shared<Handler>();
  controller->addScriptMessageHandler(first, "bridge");
  // A second handler under a name already taken leaves the first in place.
  controller->addScriptMessageHandler(std::make_shared<Handler>(), "bridge");
  EXPECT_EQ(controller->scriptMessageHandlerForName("bridge"), first);
  // Removing a name that was never added must leave the controller usable.
  controller->removeScriptMessageHandlerForName("missing");
  controller->removeAllScriptMessageHandlers();
  // removeAllScriptMessageHandlers empties the list of names as well as the handlers.
  EXPECT_TRUE(controller->scriptMessageHandlerNames().empty());
}

}  // namespace
