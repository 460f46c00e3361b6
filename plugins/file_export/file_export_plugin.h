// The file-saving plug-in: on "saveAs" (channel "file_export") it asks the user where to save,
// then writes the given bytes or copies the given file there.
#pragma once

#include <memory>

#include "platform/appkit/pending_panels.h"
#include "platform/flutter/flutter.h"

namespace file_export {

class FileExportPlugin : public FlutterPlugin {
 public:
  static void registerWithRegistrar(FlutterPluginRegistrar& registrar);

  void handleMethodCall(const FlutterMethodCall& call, FlutterResult result) override;
  // The saves the Dart side that left asked for end with it: a panel still shown closes as
  // cancelled, one not shown yet never opens; a save being written finishes.
  void dartSideSessionDidEnd() override;

  // What the saves waiting for an answer may keep together: one save of the largest bytes a
  // message carries.
  static constexpr size_t kMaxPendingBytes = size_t{64} << 20;

 private:
  const std::shared_ptr<appkit::PendingPanels> pending_ =
      std::make_shared<appkit::PendingPanels>(kMaxPendingBytes, "file_export", "saves");
};

}  // namespace file_export
