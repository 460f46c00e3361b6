/*
 * Carries out the window operations of "window_control" on the main window through the platform's
 * AppKit wrappers. Each setter that takes arguments reads them from `WindowArguments`; a missing,
 * ill-typed or rejected value ends the call with the error gathered in `arguments.errors`, and
 * nothing is changed. Positions go through `topDownY` and `bottomUpY` against the first screen's
 * height. `order_requests_` links the visibility operations so a queued half of show or hide acts
 * only if no later request came. `wanted_zoom_` and `wanted_full_screen_` hold requests made while
 * the window cannot take them, and `carryOutWaitingRequests` replays them.
 */
#include "plugins/window_control/window_manager.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/appkit/ns_application.h"
#include "platform/appkit/ns_image_view.h"
#include "platform/appkit/ns_panel.h"
#include "platform/appkit/ns_progress_indicator.h"
#include "platform/appkit/ns_screen.h"
#include "platform/dispatch/dispatch.h"
#include "platform/flutter/no_screen_error.h"
#include "plugins/window_control/top_left_coordinates.h"
#include "plugins/window_control/window_extensions.h"

namespace window_control {

namespace {

// Error code `setProgressBar` answers when the Dock tile's content view ends in something other
// than a progress indicator.
const char* const kDockTileInUseCode = "DOCK_TILE_IN_USE";

// Height of the first screen, against which top-left positions are measured.
std::optional<CGFloat> firstScreenHeight() {
  auto screens = NSScreen::screens();
  // With no screen there is no height to measure against; `getBounds` and `setBounds` then answer
  // the no-screen error, and `hasFiniteEdges` counts the height as 0.
  if (screens.empty()) return std::nullopt;
  return screens.front()->frame().size.height;
}

// Bottom edges a frame of `height` set through the Dart side's coordinates lands on when it reads
// as one of them: `first`, then each screen's bottom and top edges, of its frame and its visible
// frame (so that bounds read from a screen's description put the window exactly on it).
std::vector<CGFloat> preferredBottomEdges(CGFloat first, CGFloat height) {
  // `first` leads the list, so `bottomUpY` takes it over any screen edge that reads the same. With
  // two screens the list holds 1 + 2 × 2 × 2 = 9 edges.
  std::vector<CGFloat> edges{first};
  for (const auto& screen : NSScreen::screens()) {
    for (const NSRect& area : {screen->frame(), screen->visibleFrame()}) {
      edges.push_back(area.origin.y);
      // The bottom edge at which a frame of `height` has its top on the area's top.
      edges.push_back(CGRectGetMaxY(area) - height);
    }
  }
  return edges;
}

// Whether every edge of `frame`, and its top-left position as the Dart side reads it back, is a
// finite number: values that are each finite can still add up to an infinity.
bool hasFiniteEdges(const NSRect& frame) {
  auto screen_height = firstScreenHeight().value_or(0);
  // Example: origin y 1e308 and height 1e308 are each finite, but their sum, the top edge,
  // overflows to infinity and the frame is refused.
  return std::isfinite(CGRectGetMinX(frame)) && std::isfinite(CGRectGetMaxX(frame)) &&
         std::isfinite(CGRectGetMinY(frame)) && std::isfinite(CGRectGetMaxY(frame)) &&
         std::isfinite(screen_height - frame.origin.y - frame.size.height);
}

// The title bar's container: the close button's superview's superview.
std::shared_ptr<NSView> titlebarContainer(NSWindow& window) {
  auto close_button = window.standardWindowButton(NSWindowCloseButton);
  // A window with no close button, such as one without a title bar, yields null here, and callers
  // then skip the container.
  auto titlebar = close_button ? close_button->superview() : nullptr;
  return titlebar ? titlebar->superview() : nullptr;
}

// The bar of the Dock tile: built on first use as the application icon with a bar along its
// bottom edge. Null when the tile shows a view of another kind.
std::shared_ptr<NSProgressIndicator> dockProgressIndicator(NSDockTile& tile) {
  auto& application = NSApplication::sharedApplication();
  auto content = tile.contentView();
  // Builds the tile only when it has no content or its content has no subviews, so a later call
  // reuses the bar added here.
  if (!content || content->subviews().empty()) {
    content = NSImageView::imageViewWithImage(application.applicationIconImage());
    tile.setContentView(content);
    // 15 points high across the whole tile width; the range 0 to 1 matches the values
    // `setProgressBar` passes.
    auto bar = std::make_shared<NSProgressIndicator>(NSMakeRect(0, 0, tile.size().width, 15.0));
    bar->setStyle(NSProgressIndicatorStyleBar);
    bar->setIndeterminate(false);
    bar->setMinValue(0.0);
    bar->setMaxValue(1.0);
    bar->setHidden(false);
    content->addSubview(bar);
  }
  // The last subview is the bar built above; when the content came from elsewhere and ends in
  // another kind of view, the cast gives null.
  return std::dynamic_pointer_cast<NSProgressIndicator>(content->subviews().back());
}

}  // namespace

void WindowManager::setMainWindow(std::shared_ptr<NSWindow> window) {
  main_window_ = std::move(window);
  // `shared_from_this` needs this manager to be owned by a `std::shared_ptr`; a null window clears
  // the stored one and sets no delegate.
  if (main_window_) main_window_->setDelegate(shared_from_this());
}

OperationError WindowManager::setPreventClose(WindowArguments arguments) {
  // A missing or non-Boolean value yields no value, and the error it recorded in
  // `arguments.errors` is what the caller gets back.
  auto prevent = arguments.args.boolean("isPreventClose", arguments.errors);
  if (!prevent) return arguments.errors.error();
  prevent_close_ = *prevent;
  return std::nullopt;
}

OperationError WindowManager::setMaximizable(WindowArguments arguments) {
  auto maximizable = arguments.args.boolean("isMaximizable", arguments.errors);
  if (!maximizable) return arguments.errors.error();
  maximizable_ = *maximizable;
  return std::nullopt;
}

int64_t WindowManager::getId() const { return main_window_->windowNumber(); }

void WindowManager::setAsFrameless() {
  // The content view covers the title bar area, and the hidden title, clear background and no
  // shadow leave only the content drawn.
  setStyleMask(*main_window_, true, NSWindowStyleMaskFullSizeContentView);
  main_window_->setTitleVisibility(NSWindowTitleHidden);
  main_window_->setOpaque(true);
  main_window_->setHasShadow(false);
  main_window_->setBackgroundColor(NSColor::clearColor());
  // Only a titled window has a title bar container to hide; `setTitleBarStyle` shows it again.
  if ((main_window_->styleMask() & NSWindowStyleMaskTitled) != 0) {
    if (auto container = titlebarContainer(*main_window_)) container->setHidden(true);
  }
}

// Ends the whole application, not just the window.
void WindowManager::destroy() { NSApplication::sharedApplication().terminate(); }

void WindowManager::close() {
  main_window_->performClose();
  // A window that closed is shown by no queued "show".
  if (!main_window_->isVisible()) ++order_requests_;
}

void WindowManager::focus() {
  // Counted so that a show or hide queued before it does not act afterwards.
  ++order_requests_;
  NSApplication::sharedApplication().activateIgnoringOtherApps(false);
  main_window_->makeKeyAndOrderFront();
}

void WindowManager::blur() {
  ++order_requests_;
  main_window_->orderBack();
}

bool WindowManager::isFocused() const { return main_window_->isKeyWindow(); }

void WindowManager::show() {
  // Example: show takes request 1 and hide request 2 before the queue runs; show's block sees 2,
  // not 1, and does nothing, while hide's block sees 2 and orders the window out.
  const uint64_t request = ++order_requests_;
  // The window becomes visible at once; only the ordering to the front and the activation wait for
  // the queue.
  main_window_->setIsVisible(true);
  // The captured pointer keeps the manager alive until the block runs; the window is checked again
  // because it may have been cleared meanwhile.
  dispatch_async(dispatch_get_main_queue(), [self = shared_from_this(), request] {
    if (!self->main_window_ || self->order_requests_ != request) return;
    self->main_window_->makeKeyAndOrderFront();
    NSApplication::sharedApplication().activateIgnoringOtherApps(true);
  });
}

void WindowManager::hide() {
  const uint64_t request = ++order_requests_;
  // Hiding is entirely deferred, so a show, focus or other ordering request made before the queue
  // runs cancels it.
  dispatch_async(dispatch_get_main_queue(), [self = shared_from_this(), request] {
    if (self->main_window_ && self->order_requests_ == request) self->main_window_->orderOut();
  });
}

bool WindowManager::isVisible() const { return main_window_->isVisible(); }

bool WindowManager::isMaximized() const { return main_window_->isZoomed(); }

void WindowManager::maximize() { zoomTo(true); }

void WindowManager::unmaximize() { zoomTo(false); }

void WindowManager::zoomTo(bool zoomed) {
  // The window does not zoom in full screen or while its transition runs: the request waits for
  // the window to be out of full screen.
  if (in_full_screen_transition_ || isFullScreen()) {
    wanted_zoom_ = zoomed;
    return;
  }
  // `zoom` toggles, so it is called only when the state differs from the one asked for.
  if (main_window_->isZoomed() != zoomed) main_window_->zoom();
}

bool WindowManager::isMinimized() const { return main_window_->isMiniaturized(); }

void WindowManager::minimize() {
  // Counted so that a show or hide queued earlier does not act after the window is miniaturized.
  ++order_requests_;
  main_window_->miniaturize();
}

void WindowManager::restore() {
  // Only a miniaturized window counts, since only then does the window's ordering change.
  if (main_window_->isMiniaturized()) ++order_requests_;
  main_window_->deminiaturize();
}

bool WindowManager::isFullScreen() const {
  return (main_window_->styleMask() & NSWindowStyleMaskFullScreen) != 0;
}

OperationError WindowManager::setFullScreen(WindowArguments arguments) {
  auto full_screen = arguments.args.boolean("isFullScreen", arguments.errors);
  if (!full_screen) return arguments.errors.error();
  // The window ignores a toggle during its transition, and its full-screen bit changes only at the
  // end: the request waits for the end, where the latest one is carried out.
  if (in_full_screen_transition_) {
    wanted_full_screen_ = *full_screen;
  } else if (*full_screen != isFullScreen()) {
    main_window_->toggleFullScreen();
  }
  return std::nullopt;
}

void WindowManager::carryOutWaitingRequests() {
  // `std::exchange` clears each request before acting, so `zoomTo` can store the zoom again when
  // the window is in full screen; zoom goes first, then full screen.
  if (auto zoomed = std::exchange(wanted_zoom_, std::nullopt)) zoomTo(*zoomed);
  if (auto full_screen = std::exchange(wanted_full_screen_, std::nullopt)) {
    if (*full_screen != isFullScreen()) main_window_->toggleFullScreen();
  }
}

OperationError WindowManager::setAspectRatio(WindowArguments arguments) {
  NSWindowStyleMask mask = main_window_->styleMask();
  auto ratio = arguments.args.number("aspectRatio", arguments.errors);
  if (!ratio) return arguments.errors.error();
  // The user's resizing derives one side from the other by the ratio and by its inverse.
  if (*ratio > 0 && !(std::isfinite(*ratio) && std::isfinite(1 / *ratio))) {
    arguments.errors.reject("aspectRatio", "finite, with a finite inverse");
    return arguments.errors.error();
  }
  if (*ratio > 0) {
    // With a full-size content view the content covers the frame, so the ratio is set on the
    // frame; otherwise on the content area. Both take the ratio as `ratio`:1.
    if ((mask & NSWindowStyleMaskFullSizeContentView) != 0) {
      main_window_->setAspectRatio(CGSizeMake(*ratio, 1.0));
    } else {
      main_window_->setContentAspectRatio(CGSizeMake(*ratio, 1.0));
    }
  } else {
    // Zero, negative or NaN: no ratio at all.
    main_window_->setResizeIncrements(CGSizeMake(1.0, 1.0));
  }
  return std::nullopt;
}

OperationError WindowManager::setBackgroundColor(WindowArguments arguments) {
  std::optional<int64_t> components[4];
  const char* keys[4] = {"backgroundColorA", "backgroundColorR", "backgroundColorG",
                         "backgroundColorB"};
  for (int index = 0; index < 4; ++index) {
    // Keys are read in the order A, R, G, B, and each must be an integer from 0 to 255 before the
    // next is read.
    components[index] = arguments.args.integer(keys[index], arguments.errors);
    if (!components[index]) return arguments.errors.error();
    if (*components[index] < 0 || *components[index] > 255) {
      arguments.errors.reject(keys[index], "an integer from 0 to 255");
      return arguments.errors.error();
    }
  }
  double a = *components[0], r = *components[1], g = *components[2], b = *components[3];
  // All four at zero gives the clear color; otherwise each component is divided by 255, e.g. R 128
  // gives red 0.502.
  NSColor color = (a == 0 && r == 0 && g == 0 && b == 0)
                      ? NSColor::clearColor()
                      : NSColor::colorWithRed(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
  main_window_->setBackgroundColor(color);
  return std::nullopt;
}

FlutterMethodResponse WindowManager::getBounds() const {
  auto screen_height = firstScreenHeight();
  if (!screen_height) return flutter::noScreenError();
  NSRect frame = main_window_->frame();
  // Example: first screen height 900, frame y 100 and height 300 read as y 900 − 100 − 300 = 500.
  return flutter::Value(flutter::ValueMap{
      {"x", frame.origin.x},
      {"y", topDownY(frame.origin.y, frame.size.height, *screen_height)},
      {"width", frame.size.width},
      {"height", frame.size.height},
  });
}

OperationError WindowManager::setBounds(WindowArguments arguments) {
  // Every key that is given must be a usable number, even one whose partner is missing.
  std::optional<double> values[4];
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int index = 0; index < 4; ++index) {
    // Absent keys are skipped, so any subset of the four may be given.
    if (!arguments.args.has(keys[index])) continue;
    values[index] = arguments.args.finiteNumber(keys[index], arguments.errors);
    if (!values[index]) return arguments.errors.error();
    // Width and height must be 0 or more; x and y may be negative.
    if (index >= 2 && *values[index] < 0) {
      arguments.errors.reject(keys[index], "a number not below 0");
      return arguments.errors.error();
    }
  }
  const auto& [x, y, width, height] = values;
  bool animate = arguments.args.isTrue("animate");

  // What equals the window's own value stays as it is, to the last bit: the conversion of y is
  // not its own inverse in doubles, and (y + h) − h need not be y.
  const NSRect current = main_window_->frame();
  const auto screen_height = firstScreenHeight();
  NSRect frame = current;
  // The size changes only when both width and height are given and differ from the current size.
  if (width && height && CGSizeMake(*width, *height) != current.size) {
    // The top edge stays where it was: where the Dart side reads it, when there is a screen.
    const double top_kept = current.origin.y + current.size.height - *height;
    frame.origin.y =
        screen_height
            ? bottomUpY(topDownY(current.origin.y, current.size.height, *screen_height), *height,
                        *screen_height, preferredBottomEdges(top_kept, *height))
            : top_kept;
    frame.size = CGSizeMake(*width, *height);
  }
  if (x && y) {
    // Without a screen the position cannot be converted, and nothing is applied, not even a valid
    // size change.
    if (!screen_height) return flutter::noScreenError();
    // The window's own bottom edge first, then the screens', then where the size change put it.
    auto edges = preferredBottomEdges(current.origin.y, frame.size.height);
    edges.push_back(frame.origin.y);
    frame.origin.x = *x;
    frame.origin.y = bottomUpY(*y, frame.size.height, *screen_height, edges);
  }
  // Checked after both conversions, as a large y or size can push an edge to infinity even when
  // every argument is finite.
  if (!hasFiniteEdges(frame)) {
    return FlutterError{kInvalidArgumentsCode,
                        "The bounds must keep every edge of the window a finite number",
                        flutter::Value()};
  }
  if (animate) {
    // The call with a third argument of true animates the change.
    main_window_->setFrame(frame, true, true);
  } else {
    main_window_->setFrame(frame, true);
  }
  return std::nullopt;
}

OperationError WindowManager::setSize(WindowArguments& arguments,
                                      void (NSWindow::*setter)(NSSize)) {
  auto width = arguments.args.number("width", arguments.errors);
  auto height = arguments.args.number("height", arguments.errors);
  if (!width || !height) return arguments.errors.error();
  // Taken in single precision, as the platform's number objects hand out floats.
  NSSize size = CGSizeMake(static_cast<float>(*width), static_cast<float>(*height));
  for (auto [key, length] : {std::pair{"width", size.width}, std::pair{"height", size.height}}) {
    if (!std::isfinite(length) || length < 0) {
      arguments.errors.reject(key, "a finite number not below 0");
      return arguments.errors.error();
    }
  }
  ((*main_window_).*setter)(size);
  return std::nullopt;
}

OperationError WindowManager::setMinimumSize(WindowArguments arguments) {
  return setSize(arguments, &NSWindow::setMinSize);
}

OperationError WindowManager::setMaximumSize(WindowArguments arguments) {
  return setSize(arguments, &NSWindow::setMaxSize);
}

OperationError WindowManager::switchStyleBit(WindowArguments& arguments, const char* key,
                                             NSWindowStyleMask bit) {
  auto enabled = arguments.args.boolean(key, arguments.errors);
  if (!enabled) return arguments.errors.error();
  setStyleMask(*main_window_, *enabled, bit);
  return std::nullopt;
}

bool WindowManager::isResizable() const {
  return (main_window_->styleMask() & NSWindowStyleMaskResizable) != 0;
}

OperationError WindowManager::setResizable(WindowArguments arguments) {
  return switchStyleBit(arguments, "isResizable", NSWindowStyleMaskResizable);
}

bool WindowManager::isMovable() const { return main_window_->isMovable(); }

OperationError WindowManager::setMovable(WindowArguments arguments) {
  auto movable = arguments.args.boolean("isMovable", arguments.errors);
  if (!movable) return arguments.errors.error();
  main_window_->setMovable(*movable);
  return std::nullopt;
}

bool WindowManager::isMinimizable() const {
  return (main_window_->styleMask() & NSWindowStyleMaskMiniaturizable) != 0;
}

OperationError WindowManager::setMinimizable(WindowArguments arguments) {
  return switchStyleBit(arguments, "isMinimizable", NSWindowStyleMaskMiniaturizable);
}

bool WindowManager::isClosable() const {
  return (main_window_->styleMask() & NSWindowStyleMaskClosable) != 0;
}

OperationError WindowManager::setClosable(WindowArguments arguments) {
  return switchStyleBit(arguments, "isClosable", NSWindowStyleMaskClosable);
}

// Only the floating level reads as on top; any other level, including ones above it, reads false.
bool WindowManager::isAlwaysOnTop() const { return main_window_->level() == NSFloatingWindowLevel; }

OperationError WindowManager::setAlwaysOnTop(WindowArguments arguments) {
  auto on_top = arguments.args.boolean("isAlwaysOnTop", arguments.errors);
  if (!on_top) return arguments.errors.error();
  main_window_->setLevel(*on_top ? NSFloatingWindowLevel : NSNormalWindowLevel);
  // A panel on top also becomes non-activating, so clicking it does not activate the application.
  if (mainWindowIsPanel())
    setStyleMask(*main_window_, *on_top, NSWindowStyleMaskNonactivatingPanel);
  return std::nullopt;
}

std::string WindowManager::getTitle() const { return main_window_->title(); }

OperationError WindowManager::setTitle(WindowArguments arguments) {
  auto title = arguments.args.string("title", arguments.errors);
  if (!title) return arguments.errors.error();
  main_window_->setTitle(std::move(*title));
  return std::nullopt;
}

OperationError WindowManager::setTitleBarStyle(WindowArguments arguments) {
  auto style = arguments.args.string("titleBarStyle", arguments.errors);
  auto buttons_visible = arguments.args.boolean("windowButtonVisibility", arguments.errors);
  if (!style || !buttons_visible) return arguments.errors.error();
  // Only the exact string "hidden" hides the title; any other value shows it.
  bool hidden = *style == "hidden";
  main_window_->setTitleVisibility(hidden ? NSWindowTitleHidden : NSWindowTitleVisible);
  main_window_->setTitlebarAppearsTransparent(hidden);
  setStyleMask(*main_window_, hidden, NSWindowStyleMaskFullSizeContentView);
  // Whatever the style, the window is made non-opaque with a shadow.
  main_window_->setOpaque(false);
  main_window_->setHasShadow(true);
  // A window without a title bar has no container and no buttons to show.
  if (auto container = titlebarContainer(*main_window_)) container->setHidden(false);
  for (auto kind : {NSWindowCloseButton, NSWindowMiniaturizeButton, NSWindowZoomButton}) {
    if (auto button = main_window_->standardWindowButton(kind))
      button->setHidden(!*buttons_visible);
  }
  return std::nullopt;
}

int32_t WindowManager::getTitleBarHeight() const {
  NSRect frame = main_window_->frame();
  NSRect content = main_window_->contentRectForFrameRect(frame);
  // The title bar height is what the frame has over its content rect; the cast drops the fraction.
  return static_cast<int32_t>(frame.size.height - content.size.height);
}

bool WindowManager::isSkipTaskbar() const {
  // The accessory policy keeps the application out of the Dock, which is what skipping the taskbar
  // means here.
  return NSApplication::sharedApplication().activationPolicy() ==
         NSApplicationActivationPolicyAccessory;
}

OperationError WindowManager::setSkipTaskbar(WindowArguments arguments) {
  auto skip = arguments.args.boolean("isSkipTaskbar", arguments.errors);
  if (!skip) return arguments.errors.error();
  NSApplication::sharedApplication().setActivationPolicy(
      *skip ? NSApplicationActivationPolicyAccessory : NSApplicationActivationPolicyRegular);
  return std::nullopt;
}

OperationError WindowManager::setBadgeLabel(WindowArguments arguments) {
  auto label = arguments.args.string("label", arguments.errors);
  if (!label) return arguments.errors.error();
  NSApplication::sharedApplication().dockTile()->setBadgeLabel(std::move(*label));
  return std::nullopt;
}

OperationError WindowManager::setProgressBar(WindowArguments arguments) {
  auto progress = arguments.args.number("progress", arguments.errors);
  if (!progress) return arguments.errors.error();
  // NaN would pass neither comparison below meaningfully, so it is refused before the tile is
  // touched.
  if (std::isnan(*progress)) {
    arguments.errors.reject("progress", "a number, not NaN");
    return arguments.errors.error();
  }
  auto tile = NSApplication::sharedApplication().dockTile();
  auto bar = dockProgressIndicator(*tile);
  if (!bar) {
    return FlutterError{kDockTileInUseCode, "The Dock tile shows a view of another kind",
                        flutter::Value()};
  }
  // Negative hides the bar; above 1, infinity included, shows it indeterminate; 0 to 1 shows the
  // value, e.g. 0.4 fills 40%.
  if (*progress < 0) {
    bar->setHidden(true);
  } else {
    bar->setHidden(false);
    if (*progress > 1) {
      bar->setIndeterminate(true);
      bar->setDoubleValue(1.0);
    } else {
      // A value in range shows that value, also after an indeterminate phase.
      bar->setIndeterminate(false);
      bar->setDoubleValue(*progress);
    }
  }
  // The Dock tile redraws only when asked, so each change is followed by `display`.
  tile->display();
  return std::nullopt;
}

bool WindowManager::isVisibleOnAllWorkspaces() const {
  // Reads only the join-all-spaces bit; the full-screen auxiliary bit set alongside it is not
  // reflected.
  return (main_window_->collectionBehavior() & NSWindowCollectionBehaviorCanJoinAllSpaces) != 0;
}

OperationError WindowManager::setVisibleOnAllWorkspaces(WindowArguments arguments) {
  auto visible = arguments.args.boolean("visible", arguments.errors);
  auto on_full_screen = arguments.args.boolean("visibleOnFullScreen", arguments.errors);
  if (!visible || !on_full_screen) return arguments.errors.error();
  // Each call sets or clears one collection-behaviour bit, so the two flags are independent.
  setCollectionBehavior(*main_window_, *visible, NSWindowCollectionBehaviorCanJoinAllSpaces);
  setCollectionBehavior(*main_window_, *on_full_screen,
                        NSWindowCollectionBehaviorFullScreenAuxiliary);
  return std::nullopt;
}

bool WindowManager::hasShadow() const { return main_window_->hasShadow(); }

OperationError WindowManager::setHasShadow(WindowArguments arguments) {
  auto shadow = arguments.args.boolean("hasShadow", arguments.errors);
  if (!shadow) return arguments.errors.error();
  main_window_->setHasShadow(*shadow);
  // The shadow is recomputed so the change shows at once.
  main_window_->invalidateShadow();
  return std::nullopt;
}

double WindowManager::getOpacity() const { return main_window_->alphaValue(); }

OperationError WindowManager::setOpacity(WindowArguments arguments) {
  auto opacity = arguments.args.finiteNumber("opacity", arguments.errors);
  if (!opacity) return arguments.errors.error();
  // Any finite value is passed on as it is.
  main_window_->setAlphaValue(*opacity);
  return std::nullopt;
}

OperationError WindowManager::setBrightness(WindowArguments arguments) {
  auto brightness = arguments.args.string("brightness", arguments.errors);
  if (!brightness) return arguments.errors.error();
  // Only the exact string "dark" picks the dark appearance; any other value picks the light one.
  main_window_->setAppearance(NSAppearance::appearanceNamed(
      *brightness == "dark" ? NSAppearanceNameVibrantDark : NSAppearanceNameVibrantLight));
  main_window_->invalidateShadow();
  return std::nullopt;
}

OperationError WindowManager::setIgnoreMouseEvents(WindowArguments arguments) {
  auto ignore = arguments.args.boolean("ignore", arguments.errors);
  auto forward = arguments.args.boolean("forward", arguments.errors);
  if (!ignore || !forward) return arguments.errors.error();
  main_window_->setIgnoresMouseEvents(*ignore);
  // Mouse-moved events are taken only while the window ignores clicks and forwarding was asked
  // for.
  main_window_->setAcceptsMouseMovedEvents(*ignore && *forward);
  return std::nullopt;
}

void WindowManager::startDragging() {
  // Deferred to the next turn of the main queue; the drag uses the window's current event when the
  // block runs, and does nothing when there is none.
  dispatch_async(dispatch_get_main_queue(), [self = shared_from_this()] {
    if (!self->main_window_) return;
    if (auto event = self->main_window_->currentEvent()) {
      self->main_window_->performWindowDragWithEvent(event);
    }
  });
}

bool WindowManager::mainWindowIsPanel() const {
  // The window is a panel when its dynamic type derives from `NSPanel`.
  return dynamic_cast<const NSPanel*>(main_window_.get()) != nullptr;
}

}  // namespace window_control
