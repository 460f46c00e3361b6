/*
 * Fills in libjpeg's standard error fields, then replaces the exit with a longjmp to escape_ and
 * turns the library's messages into no-ops.
 */
#include "platform/jpeg/error_escape.h"

#include <type_traits>

namespace jpeg {
namespace {

void ignoreMessage(j_common_ptr) {}

}  // namespace

ErrorEscape::ErrorEscape() {
  jpeg_std_error(&manager_);
  manager_.error_exit = jumpBack;
  manager_.output_message = ignoreMessage;
}

void ErrorEscape::jumpBack(j_common_ptr info) {
  static_assert(std::is_standard_layout_v<ErrorEscape>);
  std::longjmp(reinterpret_cast<ErrorEscape*>(info->err)->escape_, 1);
}

}  // namespace jpeg
