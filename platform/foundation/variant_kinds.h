// What a value type built on a std::variant answers about the kind it holds, in one place:
// nothing (std::monostate), a given kind, and that kind itself when it holds it. `Derived`
// exposes its variant as storage().
#pragma once

#include <variant>

namespace foundation {

template <typename Derived>
class VariantKinds {
 public:
  bool isNull() const { return std::holds_alternative<std::monostate>(variant()); }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(variant());
  }
  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(&variant());
  }

 private:
  const auto& variant() const { return static_cast<const Derived&>(*this).storage(); }
};

}  // namespace foundation
