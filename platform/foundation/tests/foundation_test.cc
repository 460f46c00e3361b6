/*
 * Tests the foundation layer: property lists that must read back equal from XML and from binary,
 * property-list files written with owner-only permissions, the main bundle's information
 * dictionary and resources, the emulated operating-system version, notification observers filtered
 * by name and sender, and UUID strings. TemporaryDirectory gives a test a fresh directory and
 * deletes it with everything inside when the test ends. The bundle and version tests change
 * process-wide settings through the testing controls and set them back before returning, so each
 * test starts from the defaults.
 */
#include "platform/foundation/foundation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/testing/foundation_controls.h"
#include "platform/system/cpu_clock.h"

namespace {

namespace fs = std::filesystem;

// Owns one directory created by mkdtemp for the length of a test; the destructor removes the whole
// tree, including any files the test wrote there.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer; pattern.data()
    // gives one, and the returned name is copied into path_.
    std::string pattern = (fs::temp_directory_path() / "foundation-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(PropertyListTest, RoundTripsThroughXmlAndBinary) {
  PropertyList::Dictionary entries{{"name", PropertyList("Desk")},
                                   {"count", PropertyList(int64_t{-3})},
                                   {"ratio", PropertyList(0.5)},
                                   {"on", PropertyList(true)},
                                   {"bytes", PropertyList(PropertyListData{0, 255})},
                                   {"when", PropertyList(PropertyListDate{100})},
                                   {"list", PropertyList(PropertyList::Array{PropertyList("a")})}};
  PropertyList plist(entries);
  // Each format in turn must read back equal to the original, covering every kind of value in
  // entries: string, negative integer, real, boolean, data, date and nested array.
  for (auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
    auto parsed = PropertyList::parse(plist.serialize(format));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, plist);
  }
  // Four bytes that are neither format give no value at all rather than a partial one.
  EXPECT_FALSE(PropertyList::parse(std::vector<uint8_t>{'n', 'o', 'p', 'e'}).has_value());
}

TEST(PropertyListTest, WritesFilesAtomicallyWithPrivateMode) {
  TemporaryDirectory directory;
  std::string path = directory.path() + "/prefs.plist";
  ASSERT_TRUE(PropertyList(PropertyList::Dictionary{{"k", PropertyList("v")}})
                  .writeFile(path, PropertyList::Format::binary));
  // Masking with perms::all keeps only the permission bits, which must be exactly owner read and
  // write, with nothing for group or others.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(*PropertyList::readFile(path)->find("k"), PropertyList("v"));
  // The prefs file is the only entry left, so a write through a temporary name leaves nothing
  // behind it.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

TEST(BundleTest, MainBundleReadsItsInformationDictionary) {
  TemporaryDirectory directory;
  // Lays out a bundle: Contents/Info.plist holds the information dictionary and Contents/Resources
  // holds asset.txt.
  fs::create_directories(directory.path() + "/Contents/Resources");
  PropertyList(PropertyList::Dictionary{{"CFBundleIdentifier", PropertyList("com.example.app")},
                                        {"CFBundleName", PropertyList("Example")}})
      .writeFile(directory.path() + "/Contents/Info.plist", PropertyList::Format::xml);
  std::ofstream(directory.path() + "/Contents/Resources/asset.txt") << "x";

  foundation::testing::setMainBundlePath(directory.path());
  auto bundle = NSBundle::mainBundle();
  EXPECT_EQ(bundle->bundleIdentifier(), "com.example.app");
  EXPECT_EQ(*bundle->objectForInfoDictionaryKey("CFBundleName"), PropertyList("Example"));
  // Finds Contents/Resources/asset.txt from its name and extension; a name with no such file gives
  // nullopt.
  EXPECT_TRUE(bundle->pathForResource("asset", "txt").has_value());
  EXPECT_FALSE(bundle->pathForResource("missing", "txt").has_value());
  // Clearing the path leaves a main bundle that has no identifier, as the next line checks.
  foundation::testing::setMainBundlePath(std::nullopt);
  EXPECT_FALSE(NSBundle::mainBundle()->bundleIdentifier().has_value());
}

TEST(ProcessInfoTest, EmulatedVersionDefaultsTo15AndIsAControl) {
  auto& info = NSProcessInfo::processInfo();
  // With no override the major version is 15, which is at least 10.15.0.
  EXPECT_EQ(info.operatingSystemVersion().majorVersion, 15);
  EXPECT_TRUE(info.isOperatingSystemAtLeastVersion({10, 15, 0}));
  foundation::testing::setEmulatedOperatingSystemVersion({12, 6, 0});
  EXPECT_FALSE(info.isOperatingSystemAtLeastVersion({13, 0, 0}));
  // Puts back the default of 15.0.0 that the start of this test read.
  foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
}

TEST(NotificationCenterTest, ObserversFilterByNameAndSenderUntilRemoved) {
  NSNotificationCenter center;
  auto sender = std::make_shared<int>(1);
  int by_name = 0;
  int by_sender = 0;
  // A null sender accepts "ping" from any sender.
  auto name_token = center.addObserverForName("ping", nullptr, nullptr,
                                              [&](const NSNotification&) { ++by_name; });
  // An empty name with a sender accepts every name posted by that sender.
  auto sender_token = center.addObserverForName("", sender.get(), nullptr,
                                                [&](const NSNotification&) { ++by_sender; });
  center.postNotificationName("ping");
  // Trace: "ping" with no sender reaches only the name observer (by_name 1); "pong" from sender
  // reaches only the sender observer (by_sender 1); after the name observer is removed, "ping"
  // from sender reaches only the sender observer (by_sender 2).
  center.postNotificationName("pong", sender);
  EXPECT_EQ(by_name, 1);
  EXPECT_EQ(by_sender, 1);
  center.removeObserver(name_token);
  center.postNotificationName("ping", sender);
  EXPECT_EQ(by_name, 1);
  EXPECT_EQ(by_sender, 2);
}

// Observers for many senders (a player's items each have theirs): each is told in the order it
// was added, and adding, posting and removing each costs the same however many others there are.
TEST(NotificationCenterTest, ManySendersObserversAreToldInOrderAndGoInOnePass) {
  NSNotificationCenter center;
  constexpr int kSenders = 20000;
  std::vector<std::shared_ptr<int>> senders;
  std::vector<NSNotificationObserverToken> tokens;
  std::vector<int> told;
  const double started = libsystem::threadCpuSeconds();
  // Added first, so on every post it is told before that sender's own observer.
  auto wildcard = center.addObserverForName("end", nullptr, nullptr,
                                            [&](const NSNotification&) { told.push_back(-1); });
  for (int i = 0; i < kSenders; ++i) {
    senders.push_back(std::make_shared<int>(i));
    tokens.push_back(
        center.addObserverForName("end", senders.back().get(), nullptr,
                                  [&told, i](const NSNotification&) { told.push_back(i); }));
  }
  for (int i = 0; i < kSenders; ++i) center.postNotificationName("end", senders[i]);
  for (auto& token : tokens) center.removeObserver(token);
  // Thread CPU time, not wall time, so other load on the machine counts less; if each post scanned
  // every observer, 20000 posts would touch about 20000 × 20000 entries.
  EXPECT_LT(libsystem::threadCpuSeconds() - started, 3.0);
  // Each post tells two observers, the wildcard (-1) and its sender's (i), giving -1, 0, -1, 1, …
  // up to 19999 over 40000 entries.
  ASSERT_EQ(told.size(), 2u * kSenders);
  EXPECT_EQ(told[0], -1);
  EXPECT_EQ(told[1], 0);
  EXPECT_EQ(told[2 * kSenders - 1], kSenders - 1);

  // A later observer of one sender comes after the wildcard one, an earlier before it.
  told.clear();
  auto early = center.addObserverForName("late", senders[0].get(), nullptr,
                                         [&](const NSNotification&) { told.push_back(1); });
  auto any = center.addObserverForName("late", nullptr, nullptr,
                                       [&](const NSNotification&) { told.push_back(2); });
  auto late = center.addObserverForName("", senders[0].get(), nullptr,
                                        [&](const NSNotification&) { told.push_back(3); });
  center.postNotificationName("late", senders[0]);
  // Order follows when each observer was added, across sender and wildcard observers: early (1),
  // any (2), then late (3), whose empty name still matches "late".
  EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
}

TEST(UUIDTest, StringsAreUpperCaseVersion4AndParseBack) {
  NSUUID uuid;
  std::string text = uuid.UUIDString();
  ASSERT_EQ(text.size(), 36u);
  // Index 14 is the first digit of the third group (8 hex, hyphen, 4 hex, hyphen), which holds the
  // version.
  EXPECT_EQ(text[14], '4');
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(NSUUID::fromString(text), uuid);
  EXPECT_FALSE(NSUUID::fromString("not-a-uuid").has_value());
  // Each default-constructed UUID is new, so two of them differ.
  EXPECT_FALSE(NSUUID() == NSUUID());
}

}  // namespace
