#pragma once
// libjpeg-turbo driven alone in the benchmarks, beside the code under test: its errors end the
// work quietly instead of ending the program.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kvbench {

// Set with UseQuietErrors; every libjpeg error then jumps back to the caller's setjmp(jump), and
// warnings are not printed.
struct QuietJpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline void UseQuietErrors(jpeg_decompress_struct& cinfo, QuietJpegErrors& err) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) {
        longjmp(reinterpret_cast<QuietJpegErrors*>(c->err)->jump, 1);
    };
    err.pub.emit_message = [](j_common_ptr, int) {};
}

} // namespace kvbench
