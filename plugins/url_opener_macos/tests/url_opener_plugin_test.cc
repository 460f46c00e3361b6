// The URL launcher through its message channels, and its codec byte for byte.
#include "plugins/url_opener_macos/url_opener_plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/appkit/testing/workspace_controls.h"
#include "platform/flutter/flutter.h"
#include "platform/flutter/testing/test_dart_side.h"

namespace url_opener_macos {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::testing::TestDartSide;
namespace controls = appkit::testing;

// Each channel name is this prefix plus the operation name, with no suffix.
const std::string kPrefix = "dev.flutter.pigeon.url_opener_macos.UrlOpenerApi.";

class UrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the workspace controls' state, so opening refusal and recorded URLs never carry over
    // from one test to the next.
    controls::resetWorkspace();
    controller_ = std::make_shared<FlutterViewController>();
    UrlOpenerPlugin::registerWithRegistrar(*controller_->registrarForPlugin("UrlOpenerPlugin"));
    dart_ = std::make_unique<TestDartSide>(controller_->engine());
  }
  void TearDown() override {
    // The Dart side is dropped before the engine it was built on shuts down.
    dart_.reset();
    controller_->engine()->shutDown();
    controls::resetWorkspace();
  }
  // The decoded result record of a successful reply.
  UrlOpenerBoolResult ask(const std::string& operation, const std::string& url) {
    // The URL is sent as a one-element list, which is the shape the handlers read.
    auto reply = dart_->sendMessage(kPrefix + operation, ValueList{url}, MessagesPigeonCodec());
    // A successful reply is a one-element list holding the record. Otherwise a default record is
    // returned, so the test can report the failure and go on.
    EXPECT_TRUE(reply && reply->asList() && reply->asList()->size() == 1);
    auto record = (*reply->asList())[0].asCustom<UrlOpenerBoolResultValue>();
    EXPECT_TRUE(record);
    return record ? record->record() : UrlOpenerBoolResult{};
  }

  std::shared_ptr<FlutterViewController> controller_;
  std::unique_ptr<TestDartSide> dart_;
};

TEST_F(UrlOpenerTest, InvalidUnhandledAndRefusedUrls) {
  const UrlOpenerBoolResult invalid{false, UrlOpenerError::invalidUrl};
  const UrlOpenerBoolResult yes{true, std::nullopt}, no{false, std::nullopt};
  for (const char* operation : {"canLaunchUrl", "launchUrl"}) {
    // Empty or unparsable text returns the invalidUrl error. A well-formed URL with an unhandled
    // scheme just returns false, with no error.
    EXPECT_EQ(ask(operation, ""), invalid);
    EXPECT_EQ(ask(operation, "not a url"), invalid);
    EXPECT_EQ(ask(operation, "nosuchscheme://x"), no);
  }
  EXPECT_EQ(ask("canLaunchUrl", "https://example.com/a"), yes);
  EXPECT_EQ(ask("launchUrl", "https://example.com/a"), yes);
  // Refusal affects only opening: the check still says yes, the launch says no, and the refused
  // URL is not recorded.
  controls::setOpeningRefused(true);
  EXPECT_EQ(ask("canLaunchUrl", "https://example.com/b"), yes);
  EXPECT_EQ(ask("launchUrl", "https://example.com/b"), no);
  ASSERT_EQ(controls::openedURLs().size(), 1u);
  EXPECT_EQ(controls::openedURLs()[0].absoluteString(), "https://example.com/a");

  // A message without the URL string answers an error reply.
  auto reply = dart_->sendMessage(kPrefix + "launchUrl", Value(int32_t{1}), MessagesPigeonCodec());
  // An error reply is a three-element list: code, message and details.
  ASSERT_TRUE(reply && reply->asList() && reply->asList()->size() == 3);
  EXPECT_EQ((*reply->asList())[0], Value("invalid-argument"));
  EXPECT_EQ((*reply->asList())[1],
            Value("launchUrl expects a list whose first element is the URL string"));
}

TEST_F(UrlOpenerTest, TextHoldingANulIsAnInvalidUrlAtEveryEntryPoint) {
  using namespace std::string_literals;
  const UrlOpenerBoolResult invalid{false, UrlOpenerError::invalidUrl};
  for (const char* operation : {"canLaunchUrl", "launchUrl"}) {
    // A NUL anywhere in the text, at the start, in the middle or at the end, makes it an invalid
    // URL for both operations.
    for (const std::string& url :
         {"http://a\0b"s, "\0"s, "\0\0"s, "https://example.com/\0"s, "\0https://example.com"s,
          "mailto:a@b.c\0"s, "file:///tmp/a\0b"s}) {
      EXPECT_EQ(ask(operation, url), invalid) << operation << " " << url.size();
    }
  }
  // None of the URLs holding a NUL reached the workspace.
  EXPECT_TRUE(controls::openedURLs().empty());
  // An escaped NUL is text without one: a valid URL.
  EXPECT_EQ(ask("canLaunchUrl", "https://example.com/%00"),
            (UrlOpenerBoolResult{true, std::nullopt}));
}

// The host is a process that no test controls: it keeps nothing of what it opened. The check runs
// in a fresh process (re-executed), before anything could turn recording on.
TEST(UrlOpenerRecordsDeathTest, AProcessNoTestControlsKeepsNoOpenedUrl) {
  // In the threadsafe style the block runs in a re-executed process, so no fixture and no earlier
  // test has touched the workspace controls there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 requires all 200 launches to report true and the opened-URL list to stay empty.
  EXPECT_EXIT(
      {
        auto controller = std::make_shared<FlutterViewController>();
        UrlOpenerPlugin::registerWithRegistrar(*controller->registrarForPlugin("UrlOpenerPlugin"));
        size_t opened = 0;
        {
          TestDartSide dart(controller->engine());
          const std::string url = "https://example.com/" + std::string(64 << 10, 'a');
          for (int i = 0; i < 200; ++i) {
            // Appending the index makes each of the 200 long URLs distinct.
            auto reply = dart.sendMessage(kPrefix + "launchUrl", ValueList{url + std::to_string(i)},
                                          MessagesPigeonCodec());
            auto* list = reply ? reply->asList() : nullptr;
            auto record = list && list->size() == 1
                              ? (*list)[0].asCustom<UrlOpenerBoolResultValue>()
                              : nullptr;
            // Counts only the launches whose reply decodes to a record holding true.
            if (record && record->record().value) ++opened;
          }
        }
        controller->engine()->shutDown();
        std::exit(opened == 200 && controls::openedURLs().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(UrlOpenerTest, RecordingKeepsOnlyTheLatestOpenedUrls) {
  // Launches far more URLs than the 64 that may be kept.
  for (int i = 0; i < 1000; ++i) ask("launchUrl", "https://example.com/" + std::to_string(i));
  auto opened = controls::openedURLs();
  ASSERT_FALSE(opened.empty());
  // At most 64 URLs are kept, with the newest one last.
  EXPECT_LE(opened.size(), 64u);
  EXPECT_EQ(opened.back().absoluteString(), "https://example.com/999");
  // Turning recording off clears the kept URLs and stops new ones from being kept.
  controls::setWorkspaceRecording(false);
  EXPECT_TRUE(controls::openedURLs().empty());
  ask("launchUrl", "https://example.com/a");
  EXPECT_TRUE(controls::openedURLs().empty());
}

TEST(UrlOpenerCodecTest, RecordsByteForByte) {
  auto codec = MessagesPigeonCodec();
  UrlOpenerBoolResult invalid{false, UrlOpenerError::invalidUrl};
  // These exact bytes fix the type tags 130 and 129 and the field order; changing either changes
  // the bytes.
  EXPECT_EQ(codec->encode(Value(std::make_shared<const UrlOpenerBoolResultValue>(invalid))),
            (FlutterBytes{130, 12, 2, 2, 129, 3, 0, 0, 0, 0}));
  // A record with no error has null as its second field, which makes its bytes shorter.
  EXPECT_EQ(codec->encode(Value(std::make_shared<const UrlOpenerBoolResultValue>(
                UrlOpenerBoolResult{true, std::nullopt}))),
            (FlutterBytes{130, 12, 2, 1, 0}));
  // An error tag over an unknown raw value decodes to null, while the next line's bytes decode to
  // an error value.
  EXPECT_TRUE(codec->decode(FlutterBytes{129, 3, 5, 0, 0, 0}).isNull());
  EXPECT_TRUE(codec->decode(FlutterBytes{129, 3, 0, 0, 0, 0}).asCustom<UrlOpenerErrorValue>());
  // Malformed record bytes make decode throw FlutterCodecError.
  EXPECT_THROW(codec->decode(FlutterBytes{130, 12, 1, 1}), FlutterCodecError);

  Hasher a, b;
  // Equal records hash alike through the value's messageHash.
  deepHash(Value(std::make_shared<const UrlOpenerBoolResultValue>(invalid)), a);
  deepHash(Value(std::make_shared<const UrlOpenerBoolResultValue>(invalid)), b);
  EXPECT_EQ(a.finalize(), b.finalize());
  EXPECT_EQ(invalid.description(),
            "UrlOpenerBoolResult(value: false, error: "
            "Optional(url_opener_macos.UrlOpenerError.invalidUrl))");
}

}  // namespace
}  // namespace url_opener_macos
