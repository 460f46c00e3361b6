/*
 * Shows the file panels behind the picking methods: a table maps each method name to a panel
 * operation and the entitlement it needs. A call reads its arguments, reserves their size in
 * pending_, checks entitlements on a background queue, then opens the panel as a sheet on the main
 * queue and answers when it closes. The reservation travels with the call and is marked shown,
 * then answered. A call whose Dart side has left by then answers null without a panel, as does a
 * cancelled or empty choice.
 */
#include "plugins/file_dialog/mac_os_file_dialog_handler.h"

#include <sys/stat.h>

#include "platform/appkit/ns_open_panel.h"
#include "platform/appkit/ns_save_panel.h"
#include "platform/dispatch/dispatch.h"
#include "plugins/file_dialog/dialog_arguments.h"
#include "plugins/file_dialog/file_type_filter.h"

namespace file_dialog {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

constexpr const char* kGeneralPickMethod = "pickFiles";
constexpr const char* kFilesAndDirectoriesMethod = "pickFileAndDirectoryPaths";

// {"path", "name", "size"}; the size is 0 when the item's attributes cannot be read.
Value fileInfoMap(const NSURL& url) {
  std::string path = url.path();
  struct stat attributes {};
  // lstat reads the item itself, so a symbolic link gives its own size rather than its target's; a
  // failed read gives 0.
  int64_t size = ::lstat(path.c_str(), &attributes) == 0 ? int64_t{attributes.st_size} : 0;
  return ValueMap{{"path", path}, {"name", url.lastPathComponent()}, {"size", size}};
}

}  // namespace

const std::map<std::string, MacOSFileDialogHandler::PanelRow>&
MacOSFileDialogHandler::panelTable() {
  using H = MacOSFileDialogHandler;
  constexpr auto open = EntitlementMode::readOrWrite;
  // Several names lead to the same operation; every open-style one needs read or write access, and
  // only saving requires write.
  static const std::map<std::string, PanelRow> table = {
      {"any", {&H::showOpenFilesPanel, open}},
      {kImageType, {&H::showOpenFilesPanel, open}},
      {kVideoType, {&H::showOpenFilesPanel, open}},
      {kAudioType, {&H::showOpenFilesPanel, open}},
      {kCustomType, {&H::showOpenFilesPanel, open}},
      {kMediaType, {&H::showOpenFilesPanel, open}},
      {kGeneralPickMethod, {&H::showOpenFilesPanel, open}},
      {"dir", {&H::showDirectoryPanel, open}},
      {"getDirectoryPath", {&H::showDirectoryPanel, open}},
      {kFilesAndDirectoriesMethod, {&H::showFilesAndDirectoriesPanel, open}},
      {"save", {&H::showSavePanel, EntitlementMode::requireWrite}},
      {"saveFile", {&H::showSavePanel, EntitlementMode::requireWrite}},
  };
  return table;
}

void MacOSFileDialogHandler::handle(const FlutterMethodCall& call, FlutterResult result) {
  if (auto row = panelTable().find(call.method); row != panelTable().end()) {
    auto arguments = DialogArguments::read(call.arguments);
    // The reservation is taken before any work. Example: a 4-character title and the extensions
    // "png" and "jpg" count 2 × 4 + (3 + 32) × 2 = 78 bytes.
    auto hold = pending_->hold(arguments.keptBytes());
    if (!hold) {
      result(FlutterError{"TOO_MANY_PANELS",
                          "The panels waiting for the user already keep as much as they may; "
                          "answer them before opening more.",
                          nullptr});
      return;
    }
    runAfterEntitlementCheck(
        row->second.mode, row->second.operation,
        PanelCall{call.method, std::move(arguments), std::move(result), std::move(hold)});
  } else if (call.method == "clear") {
    // Answers null and changes nothing.
    result(Value());
  } else if (call.method == "skipEntitlementsChecks") {
    // Read by the entitlement step of every later call.
    skip_entitlements_checks_ = true;
    result(Value());
  } else {
    result(FlutterMethodNotImplemented);
  }
}

void MacOSFileDialogHandler::runAfterEntitlementCheck(EntitlementMode mode,
                                                      PanelOperation operation, PanelCall call) {
  // Held weakly so that queued work does not keep the handler alive.
  std::weak_ptr<MacOSFileDialogHandler> weak_handler = weak_from_this();
  // The call moves with the work, so that its arguments are never copied.
  auto moving = std::make_shared<PanelCall>(std::move(call));
  dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0),
                 [weak_handler, mode, operation, moving] {
                   auto handler = weak_handler.lock();
                   if (!handler) return;
                   std::optional<FlutterError> error;
                   // The check runs off the main queue, and its error, if any, is carried back to
                   // it.
                   if (!handler->skip_entitlements_checks_) error = checkEntitlements(mode);
                   dispatch_async(dispatch_get_main_queue(),
                                  [weak_handler, operation, moving, error = std::move(error)] {
                                    // The call is taken out of the shared holder once, on the main
                                    // queue.
                                    PanelCall call = std::move(*moving);
                                    if (error) {
                                      // An entitlement error is answered even if the handler has
                                      // gone.
                                      call.result(*error);
                                      return;
                                    }
                                    // Its Dart side has left: no panel is shown for no one.
                                    if (!call.hold->ofCurrentSession()) {
                                      call.result(Value());
                                      return;
                                    }
                                    if (auto handler = weak_handler.lock()) {
                                      ((*handler).*operation)(std::move(call));
                                    }
                                  });
                 });
}

// Ends the session held by pending_, so calls still waiting answer null instead of showing a
// panel.
void MacOSFileDialogHandler::dartSideLeft() { pending_->endSession(); }

void MacOSFileDialogHandler::applyInitialDirectory(
    NSSavePanel& panel, const std::optional<std::string>& initialDirectory) {
  // A given directory wins; otherwise the sandbox home, if there is one; otherwise the panel keeps
  // its own.
  if (initialDirectory) {
    panel.setDirectoryURL(NSURL::fileURLWithPath(*initialDirectory));
  } else if (auto home = sandboxHomeDirectory()) {
    panel.setDirectoryURL(*home);
  }
}

void MacOSFileDialogHandler::beginSheet(const std::shared_ptr<NSSavePanel>& panel, PanelCall call,
                                        std::function<Value(NSSavePanel&)> answerOnConfirm) {
  // Without a controller, a view or a window there is nothing to attach a sheet to, and the call
  // answers null.
  auto controller = view_controller_.lock();
  std::shared_ptr<NSView> view = controller ? controller->view() : nullptr;
  std::shared_ptr<NSWindow> window = view ? view->window() : nullptr;
  if (!window) {
    call.result(Value());
    return;
  }
  // The reservation is told of the panel before the sheet begins, and told it was answered before
  // the result is sent.
  call.hold->showing(panel);
  panel->beginSheetModalForWindow(
      window, [panel, result = std::move(call.result), hold = std::move(call.hold),
               answerOnConfirm = std::move(answerOnConfirm)](NSModalResponse response) {
        hold->answered();
        // Any response but OK, a cancel included, answers null; the panel is captured so that its
        // choice can still be read here.
        result(response == NSModalResponseOK ? answerOnConfirm(*panel) : Value());
      });
}

void MacOSFileDialogHandler::showOpenFilesPanel(PanelCall call) {
  // Files only, several when the arguments allow it; the method name goes to the type filter.
  auto panel = filePanel(call.arguments, call.arguments.allowMultiple, false, call.method);
  beginSheet(panel, std::move(call), [](NSSavePanel& ended) -> Value {
    ValueList files;
    for (const auto& url : static_cast<NSOpenPanel&>(ended).URLs()) {
      files.push_back(fileInfoMap(url));
    }
    // Each chosen item becomes a path, name and size map; no items answers null.
    return files.empty() ? Value() : Value(std::move(files));
  });
}

void MacOSFileDialogHandler::showFilesAndDirectoriesPanel(PanelCall call) {
  // Always allows several items, both files and directories, and passes the fixed method name to
  // the filter whatever alias was called; the answer is bare paths.
  auto panel = filePanel(call.arguments, true, true, kFilesAndDirectoriesMethod);
  beginSheet(panel, std::move(call), [](NSSavePanel& ended) -> Value {
    ValueList paths;
    for (const auto& url : static_cast<NSOpenPanel&>(ended).URLs()) paths.push_back(url.path());
    return paths.empty() ? Value() : Value(std::move(paths));
  });
}

std::shared_ptr<NSOpenPanel> MacOSFileDialogHandler::filePanel(const DialogArguments& arguments,
                                                               bool multiple, bool directories,
                                                               const std::string& method) {
  auto panel = NSOpenPanel::openPanel();
  applyInitialDirectory(*panel, arguments.initialDirectory);
  if (arguments.dialogTitle) {
    panel->setTitle(*arguments.dialogTitle);
    // The title doubles as the message, which is why keptBytes counts it twice.
    panel->setMessage(*arguments.dialogTitle);
  }
  panel->setShowsHiddenFiles(false);
  panel->setAllowsMultipleSelection(multiple);
  panel->setCanChooseDirectories(directories);
  panel->setCanChooseFiles(true);
  // File packages are chosen as single items rather than browsed into.
  panel->setTreatsFilePackagesAsDirectories(false);
  applyTypeFilter(*panel, arguments.allowedExtensions, method);
  return panel;
}

void MacOSFileDialogHandler::showDirectoryPanel(PanelCall call) {
  // Picks a single directory with no type filter; a title, when given, is made visible in an
  // opaque title bar.
  auto panel = NSOpenPanel::openPanel();
  const DialogArguments& arguments = call.arguments;
  applyInitialDirectory(*panel, arguments.initialDirectory);
  if (arguments.dialogTitle) {
    panel->setTitle(*arguments.dialogTitle);
    panel->setTitleVisibility(NSWindowTitleVisible);
    panel->setTitlebarAppearsTransparent(false);
    panel->setMessage(*arguments.dialogTitle);
  }
  panel->setShowsHiddenFiles(false);
  panel->setAllowsMultipleSelection(false);
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(false);
  beginSheet(panel, std::move(call), [](NSSavePanel& ended) -> Value {
    auto url = ended.URL();
    return url ? Value(url->path()) : Value();
  });
}

void MacOSFileDialogHandler::showSavePanel(PanelCall call) {
  auto panel = NSSavePanel::savePanel();
  const DialogArguments& arguments = call.arguments;
  // An absent title or file name becomes an empty string.
  panel->setTitle(arguments.dialogTitle.value_or(""));
  panel->setShowsTagField(false);
  panel->setShowsHiddenFiles(false);
  panel->setCanCreateDirectories(true);
  panel->setExtensionHidden(true);
  panel->setNameFieldStringValue(arguments.fileName.value_or(""));
  applyInitialDirectory(*panel, arguments.initialDirectory);
  applyTypeFilter(*panel, arguments.allowedExtensions, call.method);
  // Only when there are no extensions is applyFileNameType given the file name.
  if (arguments.allowedExtensions.empty()) {
    applyFileNameType(*panel, arguments.fileName.value_or(""));
  }
  beginSheet(panel, std::move(call), [](NSSavePanel& ended) -> Value {
    auto url = ended.URL();
    return url ? Value(url->path()) : Value();
  });
}

std::optional<FlutterError> MacOSFileDialogHandler::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  // Keeps the sink while the Dart side listens; cancelling drops it.
  event_sink_ = std::move(events);
  return std::nullopt;
}

std::optional<FlutterError> MacOSFileDialogHandler::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  event_sink_ = nullptr;
  return std::nullopt;
}

}  // namespace file_dialog
