#pragma once
// The error handling of every libjpeg coder of the program: libjpeg's own handler ends the
// process, this one jumps back to the setjmp of the coder's caller, and no message is printed.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The error manager to put into the coder's err field before it is created.
jpeg_error_mgr* InstallJpegError(TJpegError& error);
