// The panels shown for the requests of one client that may leave (a session), from each request
// until its answer: what each request keeps (its arguments, the bytes to be saved) counts toward
// one bound, and the requests end with their session. When it ends, a panel still shown closes
// as its Cancel button does (so its request is answered as cancelled and lets go of what it
// kept), and a request whose panel has not opened yet finds that its session has gone. Work that
// goes on after the user's answer (a save being written) finishes.
//
// Used on the main thread; a hold may go on another thread (with the work that carried it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/appkit/ns_save_panel.h"

namespace appkit {

class PendingPanels : public std::enable_shared_from_this<PendingPanels> {
 public:
  // What a pending request costs besides the bytes it keeps: its panel, its call and records.
  static constexpr size_t kOverheadBytes = 4096;

  // `owner` and `kind` name them in the line logged when their session ends ("file_export",
  // "saves").
  PendingPanels(size_t maxBytes, std::string owner, std::string kind)
      : max_bytes_(maxBytes), owner_(std::move(owner)), kind_(std::move(kind)) {}
  // What is still pending when its owner goes (the host stops) ends as when its session ends.
  ~PendingPanels() { endAll("the host stopped"); }
  PendingPanels(const PendingPanels&) = delete;
  PendingPanels& operator=(const PendingPanels&) = delete;

  // One request's place among the pending ones, held until it is answered.
  class Hold {
   public:
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

    // Whether the session that made the request is still the current one.
    bool ofCurrentSession() const;
    // The panel to close as cancelled if that session ends while it is shown.
    void showing(const std::shared_ptr<NSSavePanel>& panel);
    // The user has answered: what follows no longer ends with the session.
    void answered();

   private:
    friend class PendingPanels;
    Hold(std::weak_ptr<PendingPanels> panels, uint64_t id, uint64_t session)
        : panels_(std::move(panels)), id_(id), session_(session) {}

    std::weak_ptr<PendingPanels> panels_;
    uint64_t id_;
    uint64_t session_;
  };

  // A place for a request that keeps `bytes`; null when that would pass the bound.
  std::shared_ptr<Hold> hold(size_t bytes);

  // The session has ended: closes the panels still shown, as cancelled, and marks the requests
  // whose panel has not opened yet; one line says how many ended so, and what they kept.
  void endSession() { endAll("the Dart side left"); }

 private:
  struct Pending {
    size_t bytes = 0;
    std::weak_ptr<NSSavePanel> panel;
    bool answered = false;
  };
  void release(uint64_t id);
  // Ends what is pending; `why` opens the line that says so.
  void endAll(const char* why);

  const size_t max_bytes_;
  const std::string owner_;
  const std::string kind_;
  mutable std::mutex mutex_;
  std::map<uint64_t, Pending> pending_;
  size_t bytes_ = 0;
  uint64_t next_id_ = 0;
  uint64_t session_ = 0;
};

}  // namespace appkit
