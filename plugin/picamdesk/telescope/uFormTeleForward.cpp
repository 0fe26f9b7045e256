// The mount operations the scripts and the other windows reach through the telescope window;
// without a mount each does nothing and answers its default.
#include "plugin/picamdesk/telescope/uFormTele.h"

#include "plugin/picamdesk/common/uMisc.h"

bool TFormTele::GotoAltAz(double azimuth, double altitude) {
    return mount_ != nullptr && TakeGotoAnswer(mount_->GotoAltAz(azimuth, altitude), "Slewing to AziAlt...");
}

void TFormTele::SyncTo(double raHours, double dec) {
    if (mount_ == nullptr) return;
    NormaliseRaDec(raHours, dec);
    mount_->SyncTo(raHours, dec);
}

void TFormTele::Park() {
    if (mount_ != nullptr) mount_->Park();
}

void TFormTele::Unpark() {
    if (mount_ != nullptr) mount_->Unpark();
}

void TFormTele::StartTracking() {
    if (mount_ != nullptr) mount_->StartTracking();
}

void TFormTele::StopTracking() {
    if (mount_ != nullptr) mount_->StopTracking();
}

bool TFormTele::IsTracking() { return mount_ != nullptr && mount_->IsTracking(); }

int TFormTele::PierSide() { return mount_ != nullptr ? mount_->SideOfPier() : -1; }

void TFormTele::SendText(const std::string& text) {
    if (mount_ != nullptr) mount_->SendText(text);
}

std::string TFormTele::ReceiveText() { return mount_ != nullptr ? mount_->ReceiveText() : std::string(); }
