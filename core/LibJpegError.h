#pragma once
// The libjpeg error handler of the program's encoders and decoders: libjpeg's own ends the
// process, this one jumps back to the setjmp of the routine that runs the codec, silently.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void JpegErrorJump(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1); }

inline void JpegNoMessage(j_common_ptr) {}

// The error manager for a codec struct's err field.
inline jpeg_error_mgr* InstallJpegError(TJpegError& error) {
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = JpegErrorJump;
    manager->output_message = JpegNoMessage;
    return manager;
}
