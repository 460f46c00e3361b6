/*
 * Registers the "file_export" method channel and turns each "saveAs" call into a Dialog.
 * handleMethodCall checks the method name and argument shape, parses Params, and reserves room in
 * pending_ for the data the save keeps. It then defers to the main queue, where the panel opens
 * only if the hold still belongs to the current Dart session. dartSideSessionDidEnd ends that
 * session on the same pending_.
 */
#include "plugins/file_export/file_export_plugin.h"

#include <memory>

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "plugins/file_export/dialog.h"

namespace file_export {

void FileExportPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  auto channel = FlutterMethodChannel::methodChannelWithName("file_export", registrar.messenger());
  registrar.addMethodCallDelegate(std::make_shared<FileExportPlugin>(), channel);
}

void FileExportPlugin::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  if (call.method != "saveAs") {
    result(FlutterMethodNotImplemented);
    return;
  }
  // Absent arguments, non-map arguments and maps with non-string keys are all refused here.
  if (!flutter::ArgumentReader(call.arguments).isMapWithStringKeys()) {
    result(FlutterError{"Invalid Arguments", "Invalid Arguments were supplied", nullptr});
    return;
  }
  Params params = Params::fromMap(*call.arguments.asMap());
  // Refused now rather than after the user has chosen a place.
  if (params.bytesOfAnotherType) {
    result(FlutterError{"invalid_arguments", "\"bytes\" must be typed data", nullptr});
    return;
  }
  // Sized by keptBytes; the hold is null when the saves already pending would exceed what pending_
  // allows.
  auto hold = pending_->hold(params.keptBytes());
  if (!hold) {
    result(FlutterError{"too_many_pending_saves",
                        "The saves waiting for an answer already keep as much as they may; "
                        "answer them before asking for more",
                        nullptr});
    return;
  }
  // The session may end between here and the block running, so the block checks it again.
  dispatch_async(dispatch_get_main_queue(), [params = std::move(params), result = std::move(result),
                                             hold = std::move(hold)]() mutable {
    // Its Dart side has left: the panel is not shown for no one, and the call ends cancelled.
    if (!hold->ofCurrentSession()) {
      result(flutter::Value());
      return;
    }
    // The Dialog is kept alive only by its own panel's completion handler.
    std::make_shared<Dialog>()->openSaveDialog(std::move(params), std::move(result),
                                               std::move(hold));
  });
}

void FileExportPlugin::dartSideSessionDidEnd() { pending_->endSession(); }

}  // namespace file_export
