#pragma once
// What the palette tests share: a registry that answers the active document, and a windowed
// document fixture with the message boxes recorded.
#include "tests/dialogs/LiveDialogSupport.h"
#include "tests/views/NullDocumentRegistry.h"

class TActiveDocumentRegistry : public TNullDocumentRegistry {
public:
    TActiveDocumentRegistry() : previous_(DocumentServices().Documents) { DocumentServices().Documents = this; }
    ~TActiveDocumentRegistry() override { DocumentServices().Documents = previous_; }
    TActiveDocumentRegistry(const TActiveDocumentRegistry&) = delete;
    TActiveDocumentRegistry& operator=(const TActiveDocumentRegistry&) = delete;

    TVelmoDocument* ActiveDocument() override { return Active; }
    int Count() const override { return Open; }

    TVelmoDocument* Active = nullptr;
    int Open = 1;

private:
    TDocumentRegistry* previous_;
};

class PaletteFixture : public LiveDialogFixture {
public:
    // A windowed document, active, with a mask holding a 3 x 2 block of `value` at (2, 2).
    TVelmoDocument& Masked(uint16_t value = 40000) {
        TVelmoDocument& document = Windowed(12, 10);
        TQMask& mask = document.Image().GetMask();
        mask.SetSize(12, 10);
        mask.Allocate();
        mask.FillShape(2, 2, 4, 3, value, false);
        mask.UpdateBounds();
        registry.Active = &document;
        return document;
    }

    TActiveDocumentRegistry registry;
};
