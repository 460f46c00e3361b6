// libjpeg's error manager for callers in C++. The library reports a fatal error by calling
// error_exit, which must not return; this one jumps back to where its owner called
// setjmp(escape()), and keeps the library's messages off standard error (what a hostile file
// provokes is no news to the log). The jump runs no destructor: between setjmp and the jump the
// caller holds only plain C state, and it destroys the libjpeg object once it lands.
//
//   jpeg_decompress_struct info;
//   jpeg::ErrorEscape errors(info);
//   if (setjmp(errors.escape()) != 0) { jpeg_destroy_decompress(&info); return failure; }
//   jpeg_create_decompress(&info);
#pragma once

// jpeglib.h needs FILE declared before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace jpeg {

class ErrorEscape {
 public:
  // Becomes the error manager of `info`, a jpeg_compress_struct or jpeg_decompress_struct not
  // yet created.
  template <typename Info>
  explicit ErrorEscape(Info& info) : ErrorEscape() {
    info.err = &manager_;
  }
  ErrorEscape(const ErrorEscape&) = delete;
  ErrorEscape& operator=(const ErrorEscape&) = delete;

  std::jmp_buf& escape() { return escape_; }

 private:
  ErrorEscape();
  [[noreturn]] static void jumpBack(j_common_ptr info);

  // First, so that the manager's address is this object's.
  jpeg_error_mgr manager_;
  std::jmp_buf escape_;
};

}  // namespace jpeg
