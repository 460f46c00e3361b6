// What the web view's tests share: a delegate that logs how navigations end, and a script
// message handler that keeps every message it is sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/webkit/webkit.h"

namespace webkit::testing {

// Logs "fail <domain> <code>", "failProvisional <domain> <code>" and "terminated" in order.
class EndingLog : public WKNavigationDelegate {
 public:
  void didFailNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&,
                         const std::shared_ptr<NSError>& error) override {
    events.push_back("fail " + error->domain + " " + std::to_string(error->code));
  }
  void didFailProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                    const std::shared_ptr<WKNavigation>&,
                                    const std::shared_ptr<NSError>& error) override {
    events.push_back("failProvisional " + error->domain + " " + std::to_string(error->code));
  }
  void webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>&) override {
    events.push_back("terminated");
  }

  std::vector<std::string> events;
};

class MessageKeeper : public NSObject, public WKScriptMessageHandler {
 public:
  void userContentController(const std::shared_ptr<WKUserContentController>&,
                             const std::shared_ptr<WKScriptMessage>& message) override {
    messages.push_back(message);
  }
  std::vector<std::shared_ptr<WKScriptMessage>> messages;
};

}  // namespace webkit::testing
