// Zooming, full screen, and the user's resizing and moving of windows.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/appkit/ns_screen.h"
#include "platform/appkit/ns_window.h"
#include "platform/dispatch/dispatch.h"

namespace {

// Clamps `value` into [minimum, maximum]. The outer max is applied last, so if minimum exceeds
// maximum the minimum wins: clampLength(50, 100, 80) gives 100.
CGFloat clampLength(CGFloat value, CGFloat minimum, CGFloat maximum) {
  return std::max(minimum, std::min(maximum, value));
}

// Whether `a` lies above `b` by more than the rounding of the sums that give window edges (a few
// units in the last place): the window server places windows on whole pixels, and an edge one
// rounding above the visible frame's is on it.
bool clearlyAbove(CGFloat a, CGFloat b) {
  return a - b > 4 * std::numeric_limits<CGFloat>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// A size counts as set only when both sides are positive, so a zero or negative side in either one
// (16x0, say) turns the increment or ratio off. This also keeps the divisions in constrainUserSize
// off zero.
bool isSet(NSSize size) { return size.width > 0 && size.height > 0; }

}  // namespace

// The window's screen's visible frame, as screenOrFirst returns it. It is empty when no screen is
// found, which makes isZoomed false and zoom do nothing.
std::optional<NSRect> NSWindow::zoomedFrame() const {
  auto target = screenOrFirst();
  if (!target) return std::nullopt;
  return target->visibleFrame();
}

// A full-screen window never counts as zoomed, even on a matching frame. Otherwise the frame must
// equal the visible frame exactly, so one off by any fraction is not zoomed.
bool NSWindow::isZoomed() const {
  if (isFullScreen()) return false;
  auto zoomed = zoomedFrame();
  return zoomed && frame_ == *zoomed;
}

// Ignored in full screen and while a full-screen transition is pending, so it cannot fight the
// frame that the transition's finish sets.
void NSWindow::zoom() {
  if (isFullScreen() || full_screen_transition_ != FullScreenTransition::none) return;
  auto zoomed = zoomedFrame();
  if (!zoomed) return;
  // A window exactly on the visible frame zooms out. Any other frame zooms in to it.
  bool zooming_out = frame_ == *zoomed;
  NSRect target = *zoomed;
  if (zooming_out) {
    // The remembered frame is used only if it differs from the zoomed one, or zooming out would
    // leave the window in place. Otherwise, for example, a visible frame at 0,0 of 800x600 shrinks
    // to 100,75 with a size of 600x450.
    if (frame_before_zoom_ && *frame_before_zoom_ != *zoomed) {
      target = *frame_before_zoom_;
    } else {
      // Nothing to go back to: shrink to the middle of the visible frame.
      target = NSMakeRect(zoomed->origin.x + zoomed->size.width / 8,
                          zoomed->origin.y + zoomed->size.height / 8, zoomed->size.width * 3 / 4,
                          zoomed->size.height * 3 / 4);
    }
  }
  // A live delegate may veto with the final target. A veto leaves both the frame and
  // frame_before_zoom_ as they were.
  if (auto window_delegate = delegate_.lock();
      window_delegate && !window_delegate->windowShouldZoom(*this, target)) {
    return;
  }
  // The frame is remembered only when zooming in, and only after the veto check, so a refused zoom
  // or a zoom out keeps the frame to return to.
  if (!zooming_out) frame_before_zoom_ = frame_;
  setFrame(target, true);
}

void NSWindow::performZoom() {
  // Only resizable windows zoom; otherwise the call does nothing.
  if ((style_mask_ & NSWindowStyleMaskResizable) != 0) zoom();
}

// One flag shared by every window, a function-local static. While it is set, a scheduled
// completion returns without finishing and leaves full_screen_transition_ as it was.
std::atomic<bool>& NSWindow::fullScreenTransitionsHeld() {
  static std::atomic<bool> held{false};
  return held;
}

void NSWindow::toggleFullScreen() {
  // A toggle while a transition is pending is ignored. Entering needs a screen; with none, the
  // call returns before any state changes or delegate calls.
  if (full_screen_transition_ != FullScreenTransition::none) return;
  if (isFullScreen()) {
    full_screen_transition_ = FullScreenTransition::exiting;
  } else if (screenOrFirst()) {
    full_screen_transition_ = FullScreenTransition::entering;
  } else {
    return;
  }
  // Each scheduled completion carries the generation number it was given.
  // finishFullScreenTransition bumps the counter again, so a stale timer from an earlier toggle
  // finds a different number and does nothing.
  uint64_t generation = ++full_screen_generation_;
  if (full_screen_transition_ == FullScreenTransition::entering) {
    tellDelegate(&NSWindowDelegate::windowWillEnterFullScreen,
                 "NSWindowWillEnterFullScreenNotification");
  } else {
    tellDelegate(&NSWindowDelegate::windowWillExitFullScreen,
                 "NSWindowWillExitFullScreenNotification");
  }
  // The block holds only a weak reference, so a window destroyed during the animation is not kept
  // alive and the timer just returns.
  std::weak_ptr<NSWindow> weak_window = weak_from_this();
  dispatch_after(
      dispatch_time(DISPATCH_TIME_NOW,
                    static_cast<int64_t>(kFullScreenAnimationSeconds * NSEC_PER_SEC)),
      dispatch_get_main_queue(), [weak_window, generation] {
        auto window = weak_window.lock();
        if (!window || fullScreenTransitionsHeld().load()) return;
        if (window->full_screen_generation_ != generation) return;
        window->finishFullScreenTransition();
      });
}

// The transition is cleared and the generation bumped before any delegate call, so a delegate may
// toggle again from inside the callbacks. Called with no transition pending, it only bumps the
// generation.
void NSWindow::finishFullScreenTransition() {
  auto transition = full_screen_transition_;
  full_screen_transition_ = FullScreenTransition::none;
  ++full_screen_generation_;
  if (transition == FullScreenTransition::entering) {
    auto target = screenOrFirst();
    if (!target) {
      // The screen went away during the transition.
      tellDelegate(&NSWindowDelegate::windowDidFailToEnterFullScreen,
                   "NSWindowDidFailToEnterFullScreenNotification");
      return;
    }
    // The frame is saved before the mask and the frame change, so exiting restores the
    // pre-full-screen frame and not the screen's.
    frame_before_full_screen_ = frame_;
    style_mask_ |= NSWindowStyleMaskFullScreen;
    setFrame(target->frame(), true);
    tellDelegate(&NSWindowDelegate::windowDidEnterFullScreen,
                 "NSWindowDidEnterFullScreenNotification");
  } else if (transition == FullScreenTransition::exiting) {
    style_mask_ &= ~NSWindowStyleMaskFullScreen;
    // The mask is cleared first, so isFullScreen is already false while the saved frame is set.
    setFrame(frame_before_full_screen_, true);
    tellDelegate(&NSWindowDelegate::windowDidExitFullScreen,
                 "NSWindowDidExitFullScreenNotification");
  }
}

// With no screen the rectangle passes unchanged. A resizable window taller than the visible frame
// is cut to the visible height, keeping its top. Then a top above the visible top is moved down by
// the difference. Example: visible frame at y 0 with height 1000, and a frame at y 200 with height
// 1200. The frame becomes y 400 with height 1000 (top 1400), then y 0. Only the top edge is
// checked.
NSRect NSWindow::constrainFrameRect(NSRect frameRect, const NSScreen* screen) const {
  if (screen == nullptr) return frameRect;
  NSRect visible = screen->visibleFrame();
  CGFloat visible_top = visible.origin.y + visible.size.height;
  if ((style_mask_ & NSWindowStyleMaskResizable) != 0 &&
      clearlyAbove(frameRect.size.height, visible.size.height)) {
    frameRect.origin.y += frameRect.size.height - visible.size.height;
    frameRect.size.height = visible.size.height;
  }
  CGFloat top = frameRect.origin.y + frameRect.size.height;
  if (clearlyAbove(top, visible_top)) frameRect.origin.y -= top - visible_top;
  return frameRect;
}

// Increments round down first: width 205 with increment 20 gives 200. A ratio then replaces the
// height: 16:9 at width 320 gives 180. Because the height is clamped last, the ratio holds only
// while that height stays within the min and max heights.
NSSize NSWindow::constrainUserSize(NSSize proposed) const {
  NSSize size = proposed;
  if (isSet(resize_increments_)) {
    size.width = std::floor(size.width / resize_increments_.width) * resize_increments_.width;
    size.height = std::floor(size.height / resize_increments_.height) * resize_increments_.height;
  }
  // The width leads: its limits first, then the height that a ratio asks for, then its limits.
  size.width = clampLength(size.width, min_size_.width, max_size_.width);
  if (isSet(aspect_ratio_)) {
    size.height = size.width * aspect_ratio_.height / aspect_ratio_.width;
  } else if (isSet(content_aspect_ratio_)) {
    // The content rect is taken at the rounded, clamped width. The height it loses is the frame's
    // extra height, which is added back outside the content ratio.
    NSRect content = contentRectForFrameRect(CGRect{CGPointZero, size});
    CGFloat titlebar = size.height - content.size.height;
    size.height =
        content.size.width * content_aspect_ratio_.height / content_aspect_ratio_.width + titlebar;
  }
  size.height = clampLength(size.height, min_size_.height, max_size_.height);
  return size;
}

// Each proposed size is one step of a live resize and sets the frame in order. The end notice is
// sent once, after the last step. A non-resizable or full-screen window, or an empty list, gets no
// change and no end notice.
void NSWindow::userResize(const std::vector<NSSize>& frameSizes) {
  if ((style_mask_ & NSWindowStyleMaskResizable) == 0 || isFullScreen() || frameSizes.empty()) {
    return;
  }
  for (const auto& proposed : frameSizes) {
    NSSize size = constrainUserSize(proposed);
    // The user drags the bottom-right corner: the top-left corner stays.
    NSRect next = frame_;
    // Origins grow upward, so moving y by the height change keeps the top fixed. For example, y
    // 100 with height 400 resized to 300 becomes y 200, and the top stays at 500.
    next.origin.y += frame_.size.height - size.height;
    next.size = size;
    setFrame(next, true);
  }
  tellDelegate(&NSWindowDelegate::windowDidEndLiveResize, "NSWindowDidEndLiveResizeNotification");
}

// The will-move notice comes before the move. A window that is not movable or is in full screen
// neither moves nor notifies.
void NSWindow::userMove(NSPoint origin) {
  if (!movable_ || isFullScreen()) return;
  tellDelegate(&NSWindowDelegate::windowWillMove, "NSWindowWillMoveNotification");
  setFrameOrigin(origin);
}

// Only a left mouse down starts a drag. The pointer position at that moment, read from
// NSEvent::mouseLocation rather than from the event, becomes the reference for pointerMoved.
void NSWindow::performWindowDragWithEvent(const std::shared_ptr<NSEvent>& event) {
  if (!movable_ || isFullScreen() || !event || event->type() != NSEventTypeLeftMouseDown) return;
  drag_event_ = event;
  drag_pointer_ = NSEvent::mouseLocation();
  drag_moved_ = false;
}

// Motion without a started drag is ignored. Each call moves the origin by the change since the
// last recorded position, then records the new one. For example, a window at 100,100 with the
// pointer going from 10,10 to 15,8 moves to 105,98.
void NSWindow::pointerMoved(NSPoint location) {
  if (!drag_pointer_) return;
  NSPoint origin = frame_.origin;
  origin.x += location.x - drag_pointer_->x;
  origin.y += location.y - drag_pointer_->y;
  drag_pointer_ = location;
  // windowWillMove is sent once per drag, on the first motion; a press and release without motion
  // sends nothing.
  if (!drag_moved_) {
    drag_moved_ = true;
    tellDelegate(&NSWindowDelegate::windowWillMove, "NSWindowWillMoveNotification");
  }
  setFrameOrigin(origin);
}

// Clears the drag so later pointer motion no longer moves the window.
void NSWindow::mouseReleased() {
  drag_event_.reset();
  drag_pointer_.reset();
  drag_moved_ = false;
}
