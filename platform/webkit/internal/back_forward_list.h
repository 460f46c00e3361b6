// A web view's back-forward list: the pages it went through, the one it shows, and what each
// entry keeps to load its page again (a request with its body and header fields, an HTML string
// with its base URL, a file). Everything the entries keep counts toward one bound in bytes; a
// buffer that several entries share (a request loaded twice, a page reloaded) counts once.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>

#include "platform/foundation/ns_url.h"
#include "platform/webkit/internal/web_view_navigation.h"

namespace webkit {

// An entry of the back-forward list.
struct HistoryItem {
  NavigationSource source;
  // The URL the page showed.
  std::shared_ptr<const NSURL> url;
};

// The back-forward list keeps this many entries, and this many bytes of what they keep; past
// either the oldest entries go. The entry of the page shown always stays, however much it keeps
// (one load's request, which arrived as the Dart side's messages), so the list keeps at most
// kMaxBackForwardBytes or that one entry.
inline constexpr size_t kMaxBackForwardItems = 100;
inline constexpr size_t kMaxBackForwardBytes = size_t{64} << 20;
// What holding an entry costs besides the bytes it keeps: the entry, its source and the owners
// of its shared parts.
inline constexpr size_t kHistoryItemOverheadBytes = 512;

// What a URL object keeps: its text, its components and its base URL's.
size_t urlFootprint(const NSURL& url);

class BackForwardList {
 public:
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  // The entry of the page shown; meaningful only when the list is not empty.
  size_t currentIndex() const { return current_; }
  const HistoryItem& itemAt(size_t index) const { return items_.at(index); }
  bool canGoBack() const { return !items_.empty() && current_ > 0; }
  bool canGoForward() const { return !items_.empty() && current_ + 1 < items_.size(); }

  // Adds `item` after the page shown, dropping the entries ahead of it, and shows it; then the
  // oldest entries go until the list is within its bounds.
  void add(HistoryItem item);
  // Shows the entry at `index`; an index past the end changes nothing.
  void goTo(size_t index);

  // The bytes the entries keep, each shared buffer counted once.
  size_t bytesHeld() const { return bytes_held_; }

 private:
  void hold(const HistoryItem& item);
  void release(const HistoryItem& item);
  void count(const void* shared, size_t bytes, bool holding);

  std::deque<HistoryItem> items_;
  size_t current_ = 0;
  // How many entries share each buffer, by its address.
  std::map<const void*, size_t> sharers_;
  size_t bytes_held_ = 0;
};

}  // namespace webkit
