// The names of C++ types as descriptions and diagnostics print them.
#pragma once

#include <string>
#include <typeinfo>

namespace foundation {

// The type's name without its namespaces: "runtime_error" for std::runtime_error. The mangled
// name where it cannot be demangled.
std::string unqualifiedTypeName(const std::type_info& type);

}  // namespace foundation
