// The platform UUID: derived from the machine identity, stable, absent without a usable one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>

#include "platform/iokit/io_kit_lib.h"
#include "platform/iokit/testing/platform_uuid_controls.h"
#include "platform/system/unique_fd.h"

namespace {

// Each test writes machine-id files into a fresh temporary directory; TearDown clears the path
// override and removes the directory.
class PlatformUuidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/iokit-test-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern must be a writable array, not a literal.
    directory_ = mkdtemp(pattern);
  }
  void TearDown() override {
    iokit::testing::setMachineIdPath(std::nullopt);
    std::filesystem::remove_all(directory_);
  }

  void useMachineId(const std::string& contents) {
    std::string path = directory_ + "/machine-id";
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // handed over.
    std::ofstream(path) << contents;
    iokit::testing::setMachineIdPath(path);
  }

  // Goes through the public IOKit calls: match the platform expert, read its UUID property, then
  // release the service so that no object stays open.
  static std::optional<std::string> readPlatformUUID() {
    io_service_t service = IOServiceGetMatchingService(kIOMasterPortDefault,
                                                       IOServiceMatching("IOPlatformExpertDevice"));
    if (service == IO_OBJECT_NULL) return std::nullopt;
    auto uuid = IORegistryEntryCreateCFProperty(service, kIOPlatformUUIDKey);
    IOObjectRelease(service);
    return uuid;
  }

  std::string directory_;
};

TEST_F(PlatformUuidTest, IsAStableUpperCaseUuidThatHidesTheMachineId) {
  const std::string machine_id = "0123456789abcdef0123456789abcdef";
  useMachineId(machine_id + "\n");
  auto uuid = readPlatformUUID();
  ASSERT_TRUE(uuid.has_value());
  // Version 8 leads the third group and the variant bits make the fourth start with 8 to B, all in
  // upper-case hex.
  EXPECT_TRUE(std::regex_match(
      *uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-8[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << *uuid;
  EXPECT_EQ(readPlatformUUID(), uuid);
  std::string digits = *uuid;
  std::erase(digits, '-');
  // The derived digits must differ from the machine id in upper case, so the id does not show
  // through.
  EXPECT_NE(digits, "0123456789ABCDEF0123456789ABCDEF");

  useMachineId("fedcba9876543210fedcba9876543210");
  EXPECT_NE(readPlatformUUID(), uuid);
  EXPECT_EQ(iokit::testing::openObjectCount(), 0u);
}

TEST_F(PlatformUuidTest, IsAbsentForAMissingOrMalformedMachineId) {
  iokit::testing::setMachineIdPath(directory_ + "/none");
  EXPECT_EQ(readPlatformUUID(), std::nullopt);
  // In turn: empty, 16 digits, a non-hex "g", 33 digits and a leading space; only 32 hex digits,
  // with an optional final newline, parse.
  for (const char* contents :
       {"", "0123456789abcdef", "0123456789abcdef0123456789abcdeg",
        "0123456789abcdef0123456789abcdef0", " 0123456789abcdef0123456789abcdef"}) {
    useMachineId(contents);
    EXPECT_EQ(readPlatformUUID(), std::nullopt) << contents;
  }
}

TEST_F(PlatformUuidTest, AMachineIdThatIsNotARegularFileIsAbsentAtOnce) {
  const std::string fifo = directory_ + "/machine-id-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  iokit::testing::setMachineIdPath(fifo);
  // Runs on another thread so that a read blocked opening the FIFO cannot hang the test.
  auto read = std::async(std::launch::async, readPlatformUUID);
  const bool answered = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // A reader stuck opening the FIFO is let go, so that the test can end.
  if (!answered) libsystem::UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(answered) << "opening a FIFO waited for a writer";
  EXPECT_EQ(read.get(), std::nullopt);

  // A directory is not a regular file either.
  iokit::testing::setMachineIdPath(directory_);
  EXPECT_EQ(readPlatformUUID(), std::nullopt);
}

TEST_F(PlatformUuidTest, OnlyThePlatformExpertMatchesAndReadsAreCounted) {
  useMachineId("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceMatching("IOUSBDevice")),
            IO_OBJECT_NULL);
  // A handle not obtained by matching is refused by both the property read and the release.
  EXPECT_EQ(IORegistryEntryCreateCFProperty(12345, kIOPlatformUUIDKey), std::nullopt);
  EXPECT_EQ(IOObjectRelease(12345), KERN_INVALID_ARGUMENT);
  // Reset first, so that the one read below is the only one counted.
  iokit::testing::resetPlatformUUIDReadCount();
  readPlatformUUID();
  EXPECT_EQ(iokit::testing::platformUUIDReadCount(), 1);
}

}  // namespace
