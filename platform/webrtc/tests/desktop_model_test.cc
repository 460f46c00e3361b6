// The desktop model: media lists that report what changed, thumbnails, desktop capturers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <tuple>

#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/webrtc/rtc_cv_pixel_buffer.h"
#include "platform/webrtc/rtc_desktop_media_list.h"
#include "platform/webrtc/testing/desktop_controls.h"
#include "platform/webrtc/tests/webrtc_test_support.h"

namespace {

using webrtc::testing::DesktopSourceSpec;

// Records each callback as a line of text with the source id, plus the new name for renames. The
// tests call take() after each step so that each expectation sees only that step's notes.
class Changes : public RTCDesktopMediaListDelegate, public webrtc::testing::NoteLog {
 public:
  void didAddDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) override {
    note("added " + source->sourceId());
  }
  void didRemoveDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) override {
    note("removed " + source->sourceId());
  }
  void didChangeDesktopSourceName(const std::shared_ptr<RTCDesktopSource>& source) override {
    note("renamed " + source->sourceId() + " " + source->name());
  }
  void didChangeDesktopSourceThumbnail(const std::shared_ptr<RTCDesktopSource>& source) override {
    note("thumbnail " + source->sourceId());
  }
};

class DesktopModelTest : public ::testing::Test {
 protected:
  // Each test starts from the default desktop with frames held, so capturers deliver only what
  // deliverDesktopFrame hands them. The destructor resets again so that neither lists nor
  // capturers carry over to the next test.
  DesktopModelTest() {
    webrtc::testing::resetDesktop();
    webrtc::testing::holdDesktopFrames(true);
  }
  ~DesktopModelTest() override { webrtc::testing::resetDesktop(); }
};

TEST_F(DesktopModelTest, ListsReportDifferencesButNotTheirFirstOrForcedLoad) {
  auto changes = std::make_shared<Changes>();
  auto windows = std::make_shared<RTCDesktopMediaList>(RTCDesktopSourceTypeWindow, changes);
  // The default desktop has two windows, 101 and 102; the first load counts them and reports
  // nothing.
  EXPECT_EQ(windows->UpdateSourceList(false, true), 2);
  EXPECT_TRUE(changes->take().empty());

  webrtc::testing::addDesktopSource({RTCDesktopSourceTypeWindow, "103", "Third", nullptr});
  webrtc::testing::addDesktopSource({RTCDesktopSourceTypeScreen, "2", "Screen 2", nullptr});
  webrtc::testing::removeDesktopSource("101");
  webrtc::testing::renameDesktopSource("102", "Shell");
  // The screen source is ignored by a window list. Adding 103 and removing 101 keeps the count at
  // 2, and the notes arrive as rename, add, remove.
  EXPECT_EQ(windows->UpdateSourceList(false, false), 2);
  EXPECT_EQ(changes->take(),
            (std::vector<std::string>{"renamed 102 Shell", "added 103", "removed 101"}));

  webrtc::testing::changeDesktopImage("102", webrtc::testing::solidImage(8, 8, 1, 1, 1));
  // An image change alone is not reported by this update; only the refresh below reports the
  // thumbnail.
  EXPECT_EQ(windows->UpdateSourceList(false, false), 2);
  EXPECT_TRUE(changes->take().empty());
  webrtc::testing::refreshDesktopMediaLists();
  EXPECT_EQ(changes->take(), std::vector<std::string>{"thumbnail 102"});

  webrtc::testing::removeDesktopSource("103");
  // After 103 is removed one window remains. This update reports nothing, and the thumbnail keeps
  // the 8-pixel width of the image set earlier.
  EXPECT_EQ(windows->UpdateSourceList(true, true), 1);
  EXPECT_TRUE(changes->take().empty());
  EXPECT_EQ(windows->getSources()[0]->UpdateThumbnail()->pixelsWide(), 8u);
}

TEST_F(DesktopModelTest, CapturersRunUntilStoppedAndHandFramesOn) {
  struct Frames : RTCVideoCapturerDelegate {
    void capturer(RTCVideoCapturer&, const std::shared_ptr<RTCVideoFrame>& frame) override {
      width = frame->width();
    }
    std::atomic<int> width{0};
  };
  auto frames = std::make_shared<Frames>();
  auto capturer =
      std::make_shared<RTCDesktopCapturer>(std::weak_ptr<RTCDesktopCapturerDelegate>(), frames);
  // With frames held, only the explicit delivery reaches the delegate, so the 6x2 buffer yields
  // width 6.
  capturer->startCaptureWithFPS(24);
  ASSERT_EQ(webrtc::testing::runningDesktopCapturers().size(), 1u);
  CVPixelBufferRef image;
  ASSERT_EQ(CVPixelBufferCreate(6, 2, kCVPixelFormatType_32BGRA, &image), kCVReturnSuccess);
  webrtc::testing::deliverDesktopFrame(*capturer, image, 5);
  EXPECT_EQ(frames->width, 6);
  capturer->stopCapture();
  EXPECT_TRUE(webrtc::testing::runningDesktopCapturers().empty());
  // Drains queued work so that nothing from this test runs after it.
  dispatch::testing::drainUntilIdle();
}

TEST_F(DesktopModelTest, RunningCapturersDeliverTheirSourceOnTheirOwnUntilStopped) {
  // Unheld, each capturer produces frames from its own timer.
  webrtc::testing::holdDesktopFrames(false);
  struct Frames : RTCVideoCapturerDelegate {
    void capturer(RTCVideoCapturer&, const std::shared_ptr<RTCVideoFrame>& frame) override {
      std::lock_guard lock(mutex);
      sizes.emplace_back(frame->width(), frame->height());
      const auto& pixels =
          std::static_pointer_cast<RTCCVPixelBuffer>(frame->buffer())->pixelBuffer();
      first_pixel = pixels->baseAddress()[0];
    }
    size_t count() {
      std::lock_guard lock(mutex);
      return sizes.size();
    }
    std::mutex mutex;
    std::vector<std::pair<int, int>> sizes;
    uint8_t first_pixel = 0;
  };
  webrtc::testing::changeDesktopImage("101", webrtc::testing::solidImage(6, 4, 1, 2, 3));
  // The default screen, then a window: each shows the model's picture of it, in 32BGRA.
  for (auto [source, width, height] :
       {std::tuple{std::shared_ptr<RTCDesktopSource>(), 384, 216},
        std::tuple{std::make_shared<RTCDesktopSource>("101", "Editor", RTCDesktopSourceTypeWindow,
                                                      nullptr),
                   6, 4}}) {
    auto frames = std::make_shared<Frames>();
    auto capturer = std::make_shared<RTCDesktopCapturer>(
        source, std::weak_ptr<RTCDesktopCapturerDelegate>(), frames);
    // At 1000 fps two frames arrive quickly. Exactly one timer runs while capturing, and none
    // after stopCapture.
    capturer->startCaptureWithFPS(1000);
    ASSERT_TRUE(dispatch::testing::runUntil([&] { return frames->count() >= 2; }));
    EXPECT_EQ(webrtc::testing::desktopFrameTimerCount(), 1u);
    capturer->stopCapture();
    EXPECT_EQ(webrtc::testing::desktopFrameTimerCount(), 0u);
    // Pending deliveries are drained before the recorded sizes are read.
    dispatch::testing::drainUntilIdle();
    std::lock_guard lock(frames->mutex);
    EXPECT_EQ(frames->sizes.front(), std::make_pair(width, height));
    EXPECT_EQ(frames->sizes.back(), std::make_pair(width, height));
  }

  // A capturer dropped while it runs takes its timer with it.
  auto frames = std::make_shared<Frames>();
  auto capturer =
      std::make_shared<RTCDesktopCapturer>(std::weak_ptr<RTCDesktopCapturerDelegate>(), frames);
  capturer->startCaptureWithFPS(30);
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return frames->count() >= 1; }));
  EXPECT_EQ(frames->first_pixel, 90);
  // Dropping the last reference without calling stopCapture removes the timer asynchronously, so
  // the count is polled until it reaches zero.
  capturer.reset();
  ASSERT_TRUE(
      dispatch::testing::runUntil([] { return webrtc::testing::desktopFrameTimerCount() == 0; }));
}

}  // namespace
