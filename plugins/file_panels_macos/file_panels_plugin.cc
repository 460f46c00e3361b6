/*
 * Serves open and save panels for the file-panel API. Each display call first reserves a hold in
 * pending_ sized by its option strings, then configures the panel and registers it with the hold.
 * It then presents the panel through the panel controller over the host window. The completion
 * marks the hold answered and turns the URLs into paths. Registration wraps the messenger so that
 * when the Dart side leaves, dartSideLeft ends the pending session and with it the waiting panels.
 */
#include "plugins/file_panels_macos/file_panels_plugin.h"

#include "platform/foundation/ns_process_info.h"
#include "platform/uniformtypes/ut_type.h"
#include "plugins/file_panels_macos/session_bound_messenger.h"

namespace file_panels_macos {
namespace {

// What a string of a list costs besides its characters.
constexpr size_t kElementBytes = 32;

// For example, directoryPath "/tmp" with extensions {"txt"} costs 4 + 3 + 32 = 39.
size_t keptBytes(const SavePanelOptions& options) {
  auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
  size_t bytes =
      size(options.directoryPath) + size(options.nameFieldStringValue) + size(options.prompt);
  if (const auto& types = options.allowedFileTypes) {
    for (const auto* list : {&types->extensions, &types->mimeTypes, &types->utis}) {
      for (const auto& text : *list) bytes += text.size() + kElementBytes;
    }
  }
  return bytes;
}

}  // namespace

void FilePanelsPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  auto plugin = std::make_shared<FilePanelsPlugin>(std::make_shared<DefaultViewProvider>(registrar),
                                                   std::make_shared<DefaultPanelController>());
  // Its channels are message channels alone: they tell it when its Dart side leaves.
  auto messenger = std::make_shared<SessionBoundMessenger>(
      registrar.messenger(), [weak = std::weak_ptr<FilePanelsPlugin>(plugin)] {
        if (auto plugin = weak.lock()) plugin->dartSideLeft();
      });
  FilePanelsApiSetup::setUp(messenger, plugin, "");
}

void FilePanelsPlugin::dartSideLeft() { pending_->endSession(); }

template <typename T>
std::shared_ptr<appkit::PendingPanels::Hold> FilePanelsPlugin::holdFor(size_t bytes,
                                                                       Completion<T>& completion) {
  auto hold = pending_->hold(bytes);
  // On refusal the completion is answered here with an error, and null is returned. Callers must
  // then return without calling the completion again.
  if (!hold) {
    completion(PigeonError("too_many_panels",
                           "The panels waiting for the user already keep as much as they may; "
                           "answer them before opening more",
                           flutter::Value()));
  }
  return hold;
}

void FilePanelsPlugin::configurePanel(NSSavePanel& panel, const SavePanelOptions& options) const {
  if (options.directoryPath) panel.setDirectoryURL(NSURL::fileURLWithPath(*options.directoryPath));
  // The name field is set only on save panels; open panels are skipped.
  if (options.nameFieldStringValue && dynamic_cast<NSOpenPanel*>(&panel) == nullptr) {
    panel.setNameFieldStringValue(*options.nameFieldStringValue);
  }
  if (options.prompt) panel.setPrompt(*options.prompt);
  if (options.allowedFileTypes) applyAllowedTypes(panel, *options.allowedFileTypes);
  if (options.canCreateDirectories) panel.setCanCreateDirectories(*options.canCreateDirectories);
}

void FilePanelsPlugin::applyAllowedTypes(NSSavePanel& panel, const AllowedTypes& types) const {
  // From macOS 11 on, content types are used unless force_legacy_types_ is set. Otherwise
  // extensions and UTIs are passed as file types, and MIME types are dropped.
  bool modern = !force_legacy_types_ &&
                NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({11, 0, 0});
  if (!modern) {
    std::vector<std::string> legacy = types.extensions;
    legacy.insert(legacy.end(), types.utis.begin(), types.utis.end());
    // An empty list leaves the panel's file types unchanged.
    if (!legacy.empty()) panel.setAllowedFileTypes(std::move(legacy));
    return;
  }
  std::vector<UTType> content;
  for (const auto& identifier : types.utis) {
    // Identifiers the system does not know are skipped.
    if (auto type = UTType::typeWithIdentifier(identifier)) content.push_back(*type);
  }
  for (const auto& extension : types.extensions) {
    // Extensions and MIME types are resolved as types conforming to data; those that fail are
    // skipped.
    if (auto type = UTType::typeWithFilenameExtension(extension, UTType::data())) {
      content.push_back(*type);
    }
  }
  for (const auto& mimeType : types.mimeTypes) {
    if (auto type = UTType::typeWithMIMEType(mimeType, UTType::data())) content.push_back(*type);
  }
  // If nothing resolved, no restriction is set, so the panel's own setting stays.
  if (!content.empty()) panel.setAllowedContentTypes(std::move(content));
}

std::shared_ptr<NSWindow> FilePanelsPlugin::hostWindow() const {
  auto view = view_provider_->view();
  // Null when there is no view or the view has no window.
  return view ? view->window() : nullptr;
}

void FilePanelsPlugin::displayOpenPanel(const OpenPanelOptions& options,
                                        Completion<std::vector<std::string>> completion) {
  auto hold = holdFor(keptBytes(options.baseOptions), completion);
  if (!hold) return;
  auto panel = NSOpenPanel::openPanel();
  configurePanel(*panel, options.baseOptions);
  panel->setAllowsMultipleSelection(options.allowsMultipleSelection);
  panel->setCanChooseDirectories(options.canChooseDirectories);
  panel->setCanChooseFiles(options.canChooseFiles);
  hold->showing(panel);
  panel_controller_->presentOpenPanel(
      panel, hostWindow(),
      [completion = std::move(completion), hold](std::optional<std::vector<NSURL>> urls) {
        hold->answered();
        std::vector<std::string> paths;
        // A cancelled panel (nullopt) answers an empty list.
        for (const auto& url : urls.value_or(std::vector<NSURL>{})) paths.push_back(url.path());
        completion(std::move(paths));
      });
}

void FilePanelsPlugin::displaySavePanel(const SavePanelOptions& options,
                                        Completion<std::optional<std::string>> completion) {
  auto hold = holdFor(keptBytes(options), completion);
  if (!hold) return;
  auto panel = NSSavePanel::savePanel();
  configurePanel(*panel, options);
  hold->showing(panel);
  panel_controller_->presentSavePanel(
      panel, hostWindow(), [completion = std::move(completion), hold](std::optional<NSURL> url) {
        hold->answered();
        // Cancel answers nullopt; otherwise the chosen file-system path is returned.
        completion(url ? std::optional<std::string>(url->path()) : std::nullopt);
      });
}

}  // namespace file_panels_macos
