#include "plugin/picamdesk/focus/uFocuser.h"

#include "plugin/picamdesk/focus/uAscomFocuser.h"
#include "plugin/picamdesk/focus/uLx200Focuser.h"
#include "plugin/picamdesk/focus/uSimulatorFocuser.h"

std::unique_ptr<TFocuser> CreateFocuser(int model, TFormTele* telescope) {
    switch (model) {
        case 0: return std::make_unique<TSimulatorFocuser>();
        case 1: return std::make_unique<TLX200Focuser>(telescope);
        case 2: return std::make_unique<TAscomFocuser>();
        default: return nullptr;
    }
}
