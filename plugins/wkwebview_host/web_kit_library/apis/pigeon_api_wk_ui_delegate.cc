/*
 * Connects the UI delegate to the Dart side. Dart can invoke only one operation here, the
 * constructor. Every other method is a call from the host toward Dart: it packs the web view,
 * frame and other inputs into a value list and hands the reply to the completion. Each call states
 * what Dart must answer, which decides whether a null or empty reply counts as an error.
 */
#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_wk_ui_delegate.h"

#include "plugins/wkwebview_host/web_kit_library/native_object_value.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_delegate_constructor.h"

namespace wkwebview_host {

std::vector<PigeonHostOperation> PigeonApiWKUIDelegate::hostOperations() {
  return {operation("pigeon_defaultConstructor", &PigeonApiWKUIDelegate::pigeon_defaultConstructor)};
}

void PigeonApiWKUIDelegate::pigeon_defaultConstructor(const PigeonArguments& arguments,
                                                      const PigeonHostReply& reply) {
  // The lambda holds off asking the delegate for the object until constructDartObject runs it,
  // along with the arguments, reply and registrar.
  constructDartObject(arguments, reply, *pigeonRegistrar(),
                      [this] { return pigeon_delegate_->pigeon_defaultConstructor(*this); });
}

// The window features are never sent.
void PigeonApiWKUIDelegate::onCreateWebView(
    const Object& pigeonInstance, const WebView& webView,
    const std::shared_ptr<WKWebViewConfiguration>& configuration,
    const std::shared_ptr<WKNavigationAction>& navigationAction, PigeonCompletion completion) {
  callDart("onCreateWebView", pigeonInstance,
           {objectValue(webView), objectValue(configuration), objectValue(navigationAction)},
           DartReturn::none, std::move(completion));
}

void PigeonApiWKUIDelegate::requestMediaCapturePermission(
    const Object& pigeonInstance, const WebView& webView,
    const std::shared_ptr<WKSecurityOrigin>& origin, const Frame& frame, MediaCaptureType type,
    PigeonCompletion completion) {
  // Dart must answer with a value, so a reply of [null] completes as the null-error; the media
  // type is sent as its enumeration value.
  callDart("requestMediaCapturePermission", pigeonInstance,
           {objectValue(webView), objectValue(origin), objectValue(frame), enumerationValue(type)},
           DartReturn::nonNull, std::move(completion));
}

void PigeonApiWKUIDelegate::runJavaScriptAlertPanel(const Object& pigeonInstance,
                                                    const WebView& webView,
                                                    const std::string& message, const Frame& frame,
                                                    PigeonCompletion completion) {
  // Nothing is expected back, so the completion learns only whether Dart answered without an
  // error.
  callDart("runJavaScriptAlertPanel", pigeonInstance,
           {objectValue(webView), flutter::Value(message), objectValue(frame)}, DartReturn::none,
           std::move(completion));
}

void PigeonApiWKUIDelegate::runJavaScriptConfirmPanel(const Object& pigeonInstance,
                                                      const WebView& webView,
                                                      const std::string& message,
                                                      const Frame& frame,
                                                      PigeonCompletion completion) {
  // The answer may not be null: [null] completes as the null-error, and an empty list completes as
  // the connection error.
  callDart("runJavaScriptConfirmPanel", pigeonInstance,
           {objectValue(webView), flutter::Value(message), objectValue(frame)},
           DartReturn::nonNull, std::move(completion));
}

void PigeonApiWKUIDelegate::runJavaScriptTextInputPanel(
    const Object& pigeonInstance, const WebView& webView, const std::string& prompt,
    const std::optional<std::string>& defaultText, const Frame& frame,
    PigeonCompletion completion) {
  // The answer may be a value or null; the optional default text goes in third place, through
  // valueOrNull.
  callDart("runJavaScriptTextInputPanel", pigeonInstance,
           {objectValue(webView), flutter::Value(prompt), valueOrNull(defaultText),
            objectValue(frame)},
           DartReturn::nullable, std::move(completion));
}

}  // namespace wkwebview_host
