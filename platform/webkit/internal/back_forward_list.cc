/*
 * Tallies the bytes the back-forward list's entries keep, counting a buffer that several entries
 * share only once. forEachPiece walks one entry's parts, reporting each with the address of its
 * shared owner, or null for what the entry keeps alone. hold and release pass every part to count,
 * which keeps a per-address sharer count in sharers_ and changes bytes_held_ only when the first
 * sharer arrives or the last one leaves. add uses hold and release to keep bytes_held_ in step
 * with items_ while it drops entries.
 */
#include "platform/webkit/internal/back_forward_list.h"

#include <type_traits>
#include <variant>

namespace webkit {
namespace {

// What a map node keeps besides its key and value.
constexpr size_t kHeaderFieldOverheadBytes = 64;

size_t optionalSize(const std::optional<std::string>& text) { return text ? text->size() : 0; }

size_t headerFieldsFootprint(const std::map<std::string, std::string>& fields) {
  size_t bytes = 0;
  for (const auto& [name, value] : fields) {
    // Each field costs its name, its value and a fixed node overhead: "Accept" with "text/html" is
    // 6 + 9 + 64 = 79 bytes.
    bytes += name.size() + value.size() + kHeaderFieldOverheadBytes;
  }
  return bytes;
}

// Calls `piece(shared, bytes)` for each part of `item`: `shared` is the address of a buffer the
// entry may share with others, null for what the entry keeps on its own.
template <typename Piece>
void forEachPiece(const HistoryItem& item, Piece&& piece) {
  // The entry's fixed overhead has no shared owner, so every entry pays it.
  piece(nullptr, kHistoryItemOverheadBytes);
  auto url = [&](const std::shared_ptr<const NSURL>& shared) {
    // A null URL costs nothing. A URL is keyed by its object's address, so entries holding the
    // same pointer count it once.
    if (shared) piece(shared.get(), urlFootprint(*shared));
  };
  url(item.url);
  std::visit(
      [&](const auto& source) {
        using Source = std::decay_t<decltype(source)>;
        if constexpr (std::is_same_v<Source, RequestSource>) {
          const URLRequest& request = source.request;
          url(request.url);
          piece(nullptr, optionalSize(request.httpMethod));
          if (request.httpBody) piece(request.httpBody.get(), request.httpBody->size());
          if (request.allHTTPHeaderFields) {
            piece(request.allHTTPHeaderFields.get(),
                  headerFieldsFootprint(*request.allHTTPHeaderFields));
          }
        } else if constexpr (std::is_same_v<Source, HTMLSource>) {
          if (source.html) piece(source.html.get(), source.html->size());
          url(source.baseURL);
        } else {
          url(source.url);
          url(source.readAccessURL);
        }
      },
      item.source);
}

}  // namespace

size_t urlFootprint(const NSURL& url) {
  size_t bytes =
      url.absoluteString().size() + url.relativeString().size() + url.percentEncodedPath().size() +
      optionalSize(url.scheme()) + optionalSize(url.user()) + optionalSize(url.password()) +
      optionalSize(url.host()) + optionalSize(url.query()) + optionalSize(url.fragment());
  // A base URL is counted inside this URL's piece, recursively, not as a shared piece of its own.
  if (const NSURL* base = url.baseURL()) bytes += urlFootprint(*base);
  return bytes;
}

void BackForwardList::add(HistoryItem item) {
  // Entries ahead of the shown one are released before they are popped, so bytes_held_ stays in
  // step with items_.
  while (items_.size() > current_ + 1) {
    release(items_.back());
    items_.pop_back();
  }
  // The new entry is held before trimming, so its bytes count toward the bound.
  hold(item);
  items_.push_back(std::move(item));
  current_ = items_.size() - 1;
  // The size check keeps the newest entry even when it alone is over the byte bound. current_ is
  // the last index and at least 1 here, so decrementing it keeps it on the same entry.
  while (items_.size() > 1 &&
         (items_.size() > kMaxBackForwardItems || bytes_held_ > kMaxBackForwardBytes)) {
    release(items_.front());
    items_.pop_front();
    --current_;
  }
}

void BackForwardList::goTo(size_t index) {
  if (index < items_.size()) current_ = index;
}

void BackForwardList::hold(const HistoryItem& item) {
  forEachPiece(item, [&](const void* shared, size_t bytes) { count(shared, bytes, true); });
}

void BackForwardList::release(const HistoryItem& item) {
  forEachPiece(item, [&](const void* shared, size_t bytes) { count(shared, bytes, false); });
}

void BackForwardList::count(const void* shared, size_t bytes, bool holding) {
  if (shared != nullptr) {
    // The first lookup of an address inserts a count of zero.
    size_t& sharers = sharers_[shared];
    if (holding) {
      // Only the first sharer adds bytes: two entries sharing a 1,000-byte body add 1,000 once.
      if (sharers++ > 0) return;
    } else {
      // Bytes go only with the last sharer, whose map entry is then erased.
      if (--sharers > 0) return;
      sharers_.erase(shared);
    }
  }
  if (holding) {
    bytes_held_ += bytes;
  } else {
    bytes_held_ -= bytes;
  }
}

}  // namespace webkit
