#include "dialogs/uDialogServices.h"

TDialogServices& DialogServices() {
    static TDialogServices services;
    return services;
}
