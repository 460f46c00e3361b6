// A weak reference to an object kept in place (a member, not a shared pointer) that expires when
// the object goes. Locking one does not keep the object alive, so work holding it locks it only
// on the main thread, where the plug-in and its method sets go.
#pragma once

#include <memory>

namespace webrtc_host {

template <typename T>
class WeakSelf {
 public:
  explicit WeakSelf(T* self) : anchor_(self, [](T*) {}) {}
  WeakSelf(const WeakSelf&) = delete;
  WeakSelf& operator=(const WeakSelf&) = delete;

  std::weak_ptr<T> get() const { return anchor_; }

 private:
  std::shared_ptr<T> anchor_;
};

}  // namespace webrtc_host
