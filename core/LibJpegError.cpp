#include "core/LibJpegError.h"

namespace {

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1); }

void Silent(j_common_ptr) {}

} // namespace

jpeg_error_mgr* InstallJpegError(TJpegError& error) {
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = JumpOut;
    manager->output_message = Silent;
    return manager;
}
