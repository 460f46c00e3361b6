// A small model of the main window as the Dart side sees it through "window_control": its bounds
// (as getBounds reads them), zoom, miniaturizing, visibility, focus and full screen, the style bits
// and flags, and the events each request sends. It follows the documented behaviour of each
// method and event and three rules: a value read and written back changes nothing and sends no
// event; the latest request answered true is the state the window reaches, also when it comes
// during a full-screen transition (or a zoom request in full screen, which waits until the window
// leaves it) or before the queued half of "show" or "hide" has run; and the
// model window is the stand-in's (frames restored after zoom and full screen, a titled window kept
// below the top of its screen's visible frame).
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace window_control::testing {

// A frame as the Dart side reads it: top-left corner on the first screen, y growing downward.
struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

class WindowModel {
 public:
  using Events = std::vector<std::string>;

  // The first screen's frame and visible frame in the window system's own coordinates (bottom
  // left, y upward), and the window's first frame as the Dart side reads it.
  WindowModel(double screenWidth, double screenHeight, double visibleY, double visibleHeight,
              Bounds first)
      : screen_height_(screenHeight),
        screen_{0, 0, screenWidth, screenHeight},
        // The reading is the documented conversion, term by term.
        visible_{0, screenHeight - visibleY - visibleHeight, screenWidth, visibleHeight},
        visible_y_(visibleY),
        bounds_(first) {}

  // Readings.
  const Bounds& bounds() const { return bounds_; }
  const Bounds& visibleBounds() const { return visible_; }
  bool isZoomed() const { return !full_screen_ && bounds_ == visible_; }
  bool isMinimized() const { return minimized_; }
  bool isVisible() const { return visible_on_screen_; }
  bool isFocused() const { return main_; }
  bool isFullScreen() const { return full_screen_; }
  bool inTransition() const { return transition_ != Transition::none; }
  bool resizable = true, minimizable = true, closable = true;
  bool preventClose = false, maximizable = true;

  // A bounds change to `next` (already resolved from the call's keys). Adopting a reading the
  // host answered replaces an approximate expectation with the exact value.
  Events setBounds(const Bounds& next) {
    Events events;
    setFrame(next, events);
    return events;
  }
  void adopt(const Bounds& read) { bounds_ = read; }

  Events maximize() {
    Events events;
    requestZoom(true, events);
    return events;
  }
  Events unmaximize() {
    Events events;
    requestZoom(false, events);
    return events;
  }

  Events minimize() {
    Events events;
    pending_ = Pending::none;
    if (minimized_) return events;
    resignMain(events);
    minimized_ = true;
    visible_on_screen_ = false;
    events.push_back("minimize");
    return events;
  }
  Events restore() {
    Events events;
    if (!minimized_) return events;
    pending_ = Pending::none;
    deminiaturize(events);
    return events;
  }
  // "show" makes the window visible at once; its key-and-front half waits for the main queue.
  Events show() {
    if (!minimized_) visible_on_screen_ = true;
    pending_ = Pending::show;
    return {};
  }
  Events hide() {
    pending_ = Pending::hide;
    return {};
  }
  Events focus() {
    Events events;
    pending_ = Pending::none;
    makeKeyAndOrderFront(events);
    return events;
  }
  Events blur() {
    pending_ = Pending::none;
    if (!minimized_) visible_on_screen_ = true;
    return {};
  }
  // The main queue runs: the queued half of the latest "show" or "hide", unless a later request
  // about the window's visibility replaced it.
  Events runQueuedHalves() {
    Events events;
    auto pending = pending_;
    pending_ = Pending::none;
    if (pending == Pending::show) makeKeyAndOrderFront(events);
    if (pending == Pending::hide) {
      visible_on_screen_ = false;
      resignMain(events);
    }
    return events;
  }

  Events setFullScreen(bool wanted) {
    if (inTransition()) {
      wanted_full_screen_ = wanted;
    } else if (wanted != full_screen_) {
      transition_ = wanted ? Transition::entering : Transition::exiting;
    }
    return {};
  }
  // The animation ends; what was asked for meanwhile is carried out then, zoom first.
  Events finishTransition() {
    Events events;
    if (transition_ == Transition::entering) {
      before_full_screen_ = bounds_;
      full_screen_ = true;
      setFrame(screen_, events);
      events.push_back("enter-full-screen");
    } else if (transition_ == Transition::exiting) {
      full_screen_ = false;
      setFrame(before_full_screen_, events);
      events.push_back("leave-full-screen");
    }
    transition_ = Transition::none;
    if (auto zoom = std::exchange(wanted_zoom_, std::nullopt)) requestZoom(*zoom, events);
    if (auto wanted = std::exchange(wanted_full_screen_, std::nullopt)) {
      if (*wanted != full_screen_) {
        transition_ = *wanted ? Transition::entering : Transition::exiting;
      }
    }
    return events;
  }

  // A close that the window may refuse; answers whether the window closed (the application ends).
  Events close(bool& closed) {
    Events events;
    closed = false;
    if (!closable) return events;
    events.push_back("close");
    if (preventClose) return events;
    closed = true;
    visible_on_screen_ = false;
    resignMain(events);
    return events;
  }

 private:
  enum class Transition { none, entering, exiting };
  enum class Pending { none, show, hide };

  // A frame change: "resize" (with the zoom it leaves or reaches) when the size changes, "moved"
  // when the bottom-left corner does.
  void setFrame(const Bounds& next, Events& events) {
    const bool resized = next.width != bounds_.width || next.height != bounds_.height;
    const bool moved = next.x != bounds_.x ||
                       std::abs((next.y + next.height) - (bounds_.y + bounds_.height)) > 1e-7;
    bounds_ = next;
    if (resized) {
      events.push_back("resize");
      if (!reported_zoom_ && isZoomed()) {
        reported_zoom_ = true;
        events.push_back("maximize");
      }
      if (reported_zoom_ && !isZoomed()) {
        reported_zoom_ = false;
        events.push_back("unmaximize");
      }
    }
    if (moved) events.push_back("moved");
  }

  // A window in full screen, or on its way in or out, zooms once it is out of full screen.
  void requestZoom(bool in, Events& events) {
    if (inTransition() || full_screen_) {
      wanted_zoom_ = in;
    } else {
      zoomTo(in, events);
    }
  }

  void zoomTo(bool in, Events& events) {
    if (in == isZoomed()) return;
    events.push_back("maximize");
    if (!maximizable) return;
    if (in) {
      before_zoom_ = bounds_;
      setFrame(visible_, events);
    } else if (before_zoom_ && *before_zoom_ != visible_) {
      setFrame(*before_zoom_, events);
    } else {
      // Nothing to go back to: the middle of the visible frame, as the window system computes it.
      const double y = visible_y_ + visible_.height / 8;
      const double height = visible_.height * 3 / 4;
      setFrame({visible_.width / 8, screen_height_ - y - height, visible_.width * 3 / 4, height},
               events);
    }
  }

  void resignMain(Events& events) {
    if (!main_) return;
    main_ = false;
    events.push_back("blur");
  }
  void becomeMain(Events& events) {
    if (main_) return;
    main_ = true;
    events.push_back("focus");
  }
  void deminiaturize(Events& events) {
    minimized_ = false;
    visible_on_screen_ = true;
    becomeMain(events);
    events.push_back("restore");
  }
  void makeKeyAndOrderFront(Events& events) {
    if (minimized_) {
      deminiaturize(events);
      return;
    }
    visible_on_screen_ = true;
    becomeMain(events);
  }

  double screen_height_;
  Bounds screen_;
  Bounds visible_;
  double visible_y_;
  Bounds bounds_;
  std::optional<Bounds> before_zoom_;
  Bounds before_full_screen_;
  bool reported_zoom_ = false;
  bool full_screen_ = false;
  Transition transition_ = Transition::none;
  std::optional<bool> wanted_full_screen_;
  std::optional<bool> wanted_zoom_;
  bool minimized_ = false;
  bool visible_on_screen_ = true;
  bool main_ = true;
  Pending pending_ = Pending::none;
};

}  // namespace window_control::testing
