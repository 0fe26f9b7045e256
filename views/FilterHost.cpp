/*
 * Passes the filter catalogue's requests on to the document layer: image access goes through an
 * adapter around one document, lookups through the document registry, questions through the ask
 * dialogs. The host fetches these services from DocumentServices() at the time of the call, and a
 * null service gives 0, a null pointer or false. TFilterHostInstall enters its own host in
 * FilterServices() and puts the former entries back when it is destroyed, so nested installs must
 * end in reverse order.
 */
#include "views/FilterHost.h"

#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"

#include <utility>

TQImage& TVelmoFilterDocument::Image() { return document_.Image(); }

bool TVelmoFilterDocument::SelectionBounds(int& x1, int& x2, int& y1, int& y2) const {
    return document_.SelectionBounds(x1, x2, y1, y2);
}

bool TVelmoFilterDocument::GetMarkPixel(int index, int& x, int& y) const { return document_.GetMarkPixel(index, x, y); }

bool TVelmoFilterDocument::HasPoints() const { return document_.HasPoints(); }

std::string TVelmoFilterDocument::ShortName() const { return document_.ShortName(); }

std::string TVelmoFilterDocument::NumberedName() const { return document_.NumberedName(); }

bool TVelmoFilterDocument::FindStars() { return document_.FindStars(false); }

const TStarList& TVelmoFilterDocument::Stars() const { return document_.Stars(); }

void TVelmoFilterDocument::ClearStars() { document_.ClearStars(); }

// operator[] enters a null pointer for a document not met before, and the next line fills it;
// later calls return the same adapter. A null document, as from a failed lookup, passes through as
// null and leaves no entry in the map.
TFilterDocument* TFilterHost::Adapter(TVelmoDocument* document) {
    if (document == nullptr) return nullptr;
    auto& adapter = adapters_[document];
    if (adapter == nullptr) adapter = std::make_unique<TVelmoFilterDocument>(*document);
    return adapter.get();
}

int TFilterHost::Count() const {
    const TDocumentRegistry* registry = DocumentServices().Documents;
    return registry != nullptr ? registry->Count() : 0;
}

TFilterDocument* TFilterHost::FindByFileName(const std::string& name) {
    TDocumentRegistry* registry = DocumentServices().Documents;
    return registry != nullptr ? Adapter(registry->FindByFileName(name)) : nullptr;
}

// The dialog works on a copy and only Value is taken over on success, so a cancelled question
// leaves the caller's field as it was, limits included.
bool TFilterHost::AskNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall) {
    TAskDialogs* ask = DocumentServices().Ask;
    TAskField number = field;
    if (ask == nullptr || !ask->AskNumber(caption, unit, number, recall)) return false;
    field.Value = number.Value;
    return true;
}

bool TFilterHost::AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool recall) {
    TAskDialogs* ask = DocumentServices().Ask;
    TAskField a = first;
    TAskField b = second;
    if (ask == nullptr || !ask->AskTwoNumbers(caption, a, b, recall)) return false;
    first.Value = a.Value;
    second.Value = b.Value;
    return true;
}

bool TFilterHost::AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>& fields) {
    TAskDialogs* ask = DocumentServices().Ask;
    std::array<TAskField, 3> numbers = fields;
    if (ask == nullptr || !ask->AskThreeNumbers(caption, numbers)) return false;
    for (int i = 0; i < 3; ++i) fields[i].Value = numbers[i].Value;
    return true;
}

// Unlike the number questions, this hands the dialog the caller's own string, without a copy in
// between.
bool TFilterHost::AskText(const std::string& caption, std::string& text, bool recall) {
    TAskDialogs* ask = DocumentServices().Ask;
    return ask != nullptr && ask->AskText(caption, text, recall);
}

// The output is cleared first, so a refusal leaves null. Should the dialog return true without
// naming a document, chosen is null as well.
bool TFilterHost::SelectImage(const std::string& caption, TFilterDocument*& chosen) {
    chosen = nullptr;
    TAskDialogs* ask = DocumentServices().Ask;
    TVelmoDocument* document = nullptr;
    if (ask == nullptr || !ask->ChooseImage(ActiveDocument(), caption, document)) return false;
    chosen = Adapter(document);
    return true;
}

TFilterHostInstall::TFilterHostInstall() {
    TFilterServices& services = FilterServices();
    previousAsk_ = std::exchange(services.Ask, &host_);
    previousDocuments_ = std::exchange(services.Documents, &host_);
    // The lambda captures nothing and looks up the main window for each message, so a message
    // without a main window is dropped.
    previousStatus_ = std::exchange(services.ShowStatusMessage, [](const std::string& text) {
        if (TMainWindowHooks* main = DocumentServices().MainWindow) main->ShowStatusMessage(text, 2, false);
    });
}

// This body runs before the member host_ is destroyed, so the services stop pointing to the host
// while it still exists.
TFilterHostInstall::~TFilterHostInstall() {
    TFilterServices& services = FilterServices();
    services.Ask = previousAsk_;
    services.Documents = previousDocuments_;
    services.ShowStatusMessage = std::move(previousStatus_);
}
