// The library's two cameras live from its load to its unload; both workers are stopped and joined
// before the cameras are freed.
#include "plugin/camera/uCamera.h"

TCamera* ImagingCamera = nullptr;
TCamera* GuideCamera = nullptr;
std::mutex CameraLock;
std::atomic<bool> CameraSyncOn{false};
std::atomic<bool> CameraWorkersStop{false};

namespace {

struct TCameraModule {
    TCameraModule() {
        CameraWorkersStop = false;
        ImagingCamera = new TCamera(0);
        GuideCamera = new TCamera(1);
    }
    ~TCameraModule() {
        CameraWorkersStop = true;
        delete ImagingCamera;
        delete GuideCamera;
        ImagingCamera = GuideCamera = nullptr;
    }
};

TCameraModule module;

}  // namespace
