/*
 * Demangles a type's name through the C++ ABI and drops everything up to its last "::".
 */
#include "platform/foundation/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace foundation {

std::string unqualifiedTypeName(const std::type_info& type) {
  int status = 0;
  // The buffer comes from malloc, so free releases it.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

}  // namespace foundation
