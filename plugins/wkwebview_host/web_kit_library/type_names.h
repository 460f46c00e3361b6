// Type names as the plug-in's diagnostics print them: foundation's, so that they read as the
// objects' own descriptions do.
#pragma once

#include "platform/foundation/type_name.h"

namespace wkwebview_host {

using foundation::unqualifiedTypeName;

}  // namespace wkwebview_host
