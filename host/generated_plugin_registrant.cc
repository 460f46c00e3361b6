/*
 * Registers the host's native plug-ins with a plug-in registry in the fixed order of a table. Each
 * entry pairs a registry key with an entry point. For each entry, registerPlugins asks the
 * registry for that key's registrar and calls the entry point with it. An entry with no entry
 * point only has its registrar requested, and a key the registry gives no registrar for is logged
 * and passed over.
 */
#include "host/generated_plugin_registrant.h"

#include <memory>

#include "platform/foundation/ns_log.h"
#include "plugins/connectivity_macos/connectivity_macos_plugin.h"
#include "plugins/device_info_macos/device_info_macos_plugin.h"
#include "plugins/device_udid/device_udid_plugin.h"
#include "plugins/display_wake_macos/display_wake_macos_plugin.h"
#include "plugins/external/auto_update_plugin.h"
#include "plugins/external/embedded_browser_plugin.h"
#include "plugins/external/measure_units_plugin.h"
#include "plugins/external/media_engine_plugin.h"
#include "plugins/external/media_video_plugin.h"
#include "plugins/file_dialog/file_dialog_plugin.h"
#include "plugins/file_export/file_export_plugin.h"
#include "plugins/file_panels_macos/file_panels_plugin.h"
#include "plugins/litedb/litedb_plugin.h"
#include "plugins/movie_player_avfoundation/video_player_plugin.h"
#include "plugins/now_playing/now_playing_plugin.h"
#include "plugins/package_info_macos/package_info_macos_plugin.h"
#include "plugins/pdf_pages/pdf_pages_plugin.h"
#include "plugins/playlist_audio/playlist_audio_plugin.h"
#include "plugins/preferences_foundation/preferences_plugin.h"
#include "plugins/screen_geometry/screen_geometry_macos_plugin.h"
#include "plugins/secure_store_darwin/secure_store_darwin_plugin.h"
#include "plugins/session_config/session_config_plugin.h"
#include "plugins/share_sheet_macos/share_sheet_macos_plugin.h"
#include "plugins/url_opener_macos/url_opener_plugin.h"
#include "plugins/webrtc_host/webrtc_host_plugin.h"
#include "plugins/window_control/window_control_plugin.h"
#include "plugins/wkwebview_host/webview_host_plugin.h"

namespace {

using EntryPoint = void (*)(FlutterPluginRegistrar&);

// One row of the table: the key names the plug-in to the registry and in the log, so it must be a
// string that lives as long as the table, as the literals here do.
struct Registration {
  const char* pluginKey;
  // Null where only the registrar is requested.
  EntryPoint entryPoint;
};

// Fits the plug-in's constructor to the EntryPoint signature, so that it can sit in the table like
// the entries that pass a static registerWithRegistrar.
void registerEmbeddedBrowser(FlutterPluginRegistrar& registrar) {
  // Created with its registrar and released at once; its framework keeps what it needs.
  std::make_unique<EmbeddedBrowserPlugin>(registrar);
}

// In the order the plug-ins register.
constexpr Registration kRegistrations[] = {
    {"NowPlayingPlugin", now_playing::NowPlayingPlugin::registerWithRegistrar},
    {"SessionConfigPlugin", session_config::SessionConfigPlugin::registerWithRegistrar},
    {"ConnectivityMacosPlugin", connectivity_macos::ConnectivityMacosPlugin::registerWithRegistrar},
    {"DeviceInfoMacosPlugin", device_info_macos::DeviceInfoMacosPlugin::registerWithRegistrar},
    {"FileDialogPlugin", file_dialog::FileDialogPlugin::registerWithRegistrar},
    {"FileExportPlugin", file_export::FileExportPlugin::registerWithRegistrar},
    {"FilePanelsPlugin", file_panels_macos::FilePanelsPlugin::registerWithRegistrar},
    {"EmbeddedBrowserPlugin", registerEmbeddedBrowser},
    {"SecureStoreDarwinPlugin",
     secure_store_darwin::SecureStoreDarwinPlugin::registerWithRegistrar},
    {"AutoUpdatePlugin", AutoUpdatePlugin::registerWithRegistrar},
    {"DeviceUdidPlugin", device_udid::DeviceUdidPlugin::registerWithRegistrar},
    {"WebRTCHostPlugin", webrtc_host::WebRTCHostPlugin::registerWithRegistrar},
    {"MediaEnginePlugin", MediaEnginePlugin::registerWithRegistrar},
    {"PlaylistAudioPlugin", playlist_audio::PlaylistAudioPlugin::registerWithRegistrar},
    // Only the registrar is requested for this one.
    {"MediaLibsVideoPlugin", nullptr},
    {"MediaVideoPlugin", MediaVideoPlugin::registerWithRegistrar},
    {"MeasureUnitsPlugin", MeasureUnitsPlugin::registerWithRegistrar},
    {"PackageInfoMacosPlugin", package_info_macos::PackageInfoMacosPlugin::registerWithRegistrar},
    {"ScreenGeometryMacosPlugin",
     screen_geometry::ScreenGeometryMacosPlugin::registerWithRegistrar},
    {"ShareSheetMacosPlugin", share_sheet_macos::ShareSheetMacosPlugin::registerWithRegistrar},
    {"PreferencesPlugin", preferences_foundation::PreferencesPlugin::registerWithRegistrar},
    {"LiteDbPlugin", litedb::LiteDbPlugin::registerWithRegistrar},
    {"PdfPagesPlugin", pdf_pages::PdfPagesPlugin::registerWithRegistrar},
    {"UrlOpenerPlugin", url_opener_macos::UrlOpenerPlugin::registerWithRegistrar},
    {"VideoPlayerPlugin", movie_player_avfoundation::VideoPlayerPlugin::registerWithRegistrar},
    {"DisplayWakeMacosPlugin", display_wake_macos::DisplayWakeMacosPlugin::registerWithRegistrar},
    {"WebViewHostPlugin", wkwebview_host::WebViewHostPlugin::registerWithRegistrar},
    {"WindowControlPlugin", window_control::WindowControlPlugin::registerWithRegistrar},
};

// Asks the registry for the plug-in's registrar and hands it to the entry point. A registry that
// has no registrar to give is logged and the entry point skipped, rather than handed nothing.
void registerWith(FlutterPluginRegistry& registry, const Registration& registration) {
  // The registrar is requested before the null check, so a key with no entry point still gets its
  // registrar from the registry.
  std::shared_ptr<FlutterPluginRegistrar> registrar =
      registry.registrarForPlugin(registration.pluginKey);
  // The "Only the registrar is requested" entry stops here and is not logged either way.
  if (registration.entryPoint == nullptr) return;
  if (!registrar) {
    NSLog("No registrar for %s; its registration is skipped", registration.pluginKey);
    return;
  }
  // The shared_ptr lives until this call returns; the entry point receives only a reference, and
  // "Registered" is logged only after it returns.
  registration.entryPoint(*registrar);
  NSLog("Registered %s", registration.pluginKey);
}

}  // namespace

// Registers every table entry, one after another. A key without a registrar skips only that entry,
// and the loop goes on to the next.
void registerPlugins(FlutterPluginRegistry& registry) {
  for (const auto& registration : kRegistrations) registerWith(registry, registration);
}
