/*
 * Shows a modeless save panel for one "saveAs" call and, once the user confirms a place, stores
 * the content there. openSaveDialog sets up the panel and registers it with the hold; its
 * completion handler passes the chosen URL to saveContent, or answers null on cancel. saveContent
 * does the file work on a global queue, then returns to the main queue to answer. The hold is
 * moved along each step, so it is released only after the answer has been sent.
 */
#include "plugins/file_export/dialog.h"

#include "platform/appkit/ns_save_panel.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_path_utilities.h"
#include "plugins/file_export/atomic_file_replacer.h"

namespace file_export {
namespace {

// The second argument marks the path as a directory.
NSURL desktopDirectory() { return NSURL::fileURLWithPath(NSHomeDirectory() + "/Desktop", true); }

std::string applicationName() {
  auto bundle = NSBundle::mainBundle();
  const PropertyList* name = bundle ? bundle->objectForInfoDictionaryKey("CFBundleName") : nullptr;
  // A missing bundle, key or string gives an empty title.
  return name != nullptr && name->asString() != nullptr ? *name->asString() : "";
}

}  // namespace

void Dialog::openSaveDialog(Params params, FlutterResult result,
                            std::shared_ptr<appkit::PendingPanels::Hold> hold) {
  auto panel = NSSavePanel::savePanel();
  panel->setDirectoryURL(desktopDirectory());
  panel->setNameFieldStringValue(params.proposedFileName());
  panel->setCanCreateDirectories(true);
  panel->setAllowsOtherFileTypes(true);
  panel->setTitle(applicationName());
  panel->setLevel(NSMainMenuWindowLevel);
  // Registers the panel with the hold before it is shown, so ending the Dart side's session can
  // close it as cancelled.
  hold->showing(panel);
  // Capturing shared_from_this keeps the Dialog alive until the panel answers. This requires the
  // Dialog to be owned by a shared_ptr, which the plugin ensures by creating it with make_shared.
  panel->beginWithCompletionHandler([self = shared_from_this(), panel, params = std::move(params),
                                     result = std::move(result),
                                     hold = std::move(hold)](NSModalResponse response) mutable {
    // The panel is marked answered whatever the response, before any result is sent.
    hold->answered();
    auto url = panel->URL();
    // Cancel, or a confirmation without a URL, answers null, which the Dart side reads as
    // cancelled.
    if (response != NSModalResponseOK || !url) {
      result(flutter::Value());
      return;
    }
    // Both contents may still be absent here, for example with an explicit null "bytes";
    // saveContent checks for that.
    saveContent(std::move(params.bytes), std::move(params.sourcePath), *url, std::move(result),
                std::move(hold));
  });
}

void Dialog::saveContent(std::optional<std::vector<uint8_t>> bytes,
                         std::optional<std::string> sourcePath, const NSURL& url,
                         FlutterResult result, std::shared_ptr<appkit::PendingPanels::Hold> hold) {
  // This is only reached after the user has confirmed, so the error comes after the panel closes.
  if (!sourcePath && !bytes) {
    result(
        FlutterError{"invalid_arguments", "Either bytes or sourcePath must be supplied", nullptr});
    return;
  }
  // path() is the file-system path that is written, while absoluteString() is the percent-escaped
  // URL that is answered. For example, "my report.txt" is answered as ".../my%20report.txt".
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [bytes = std::move(bytes), sourcePath = std::move(sourcePath), target = url.path(),
                  answer = url.absoluteString(), result = std::move(result),
                  hold = std::move(hold)]() mutable {
                   // A source path wins over bytes when both are given.
                   bool saved = sourcePath ? replaceWithCopy(*sourcePath, target)
                                           : replaceWithBytes(target, *bytes);
                   // Frees the bytes as soon as they are written, rather than when the main-queue
                   // block ends.
                   bytes.reset();
                   // The result is sent on the main queue, and the hold is moved in so it is
                   // released only after the answer.
                   dispatch_async(dispatch_get_main_queue(), [saved, answer = std::move(answer),
                                                              result = std::move(result),
                                                              hold = std::move(hold)] {
                     if (!saved) {
                       result(FlutterError{"save_failed", "Failed to save file", nullptr});
                       return;
                     }
                     result(flutter::Value(answer));
                   });
                 });
}

}  // namespace file_export
