#pragma once
// The filter catalogue's view of the program: documents, the open image windows, the shared small
// questions and the status bar, over the document layer's services.
#include "engine/uFilManHost.h"

#include <map>
#include <memory>
#include <string>

class TVelmoDocument;

class TVelmoFilterDocument : public TFilterDocument {
public:
    explicit TVelmoFilterDocument(TVelmoDocument& document) : document_(document) {}
    // The document behind it, for the dialogs that show it.
    TVelmoDocument& Document() const { return document_; }
    TQImage& Image() override;
    bool SelectionBounds(int& x1, int& x2, int& y1, int& y2) const override;
    bool GetMarkPixel(int index, int& x, int& y) const override;
    bool HasPoints() const override;
    std::string ShortName() const override;
    std::string NumberedName() const override;
    bool FindStars() override;
    const TStarList& Stars() const override;
    void ClearStars() override;

private:
    TVelmoDocument& document_;
};

// Hands out one adapter per document it found, kept while it lives, since the catalogue holds the
// answer of one lookup across later ones.
class TFilterHost : public TFilterDocuments, public TFilterQuestions {
public:
    int Count() const override;
    TFilterDocument* FindByFileName(const std::string& name) override;
    bool AskNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall) override;
    bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool recall) override;
    bool AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>& fields) override;
    bool AskText(const std::string& caption, std::string& text, bool recall) override;
    bool SelectImage(const std::string& caption, TFilterDocument*& chosen) override;

private:
    TFilterDocument* Adapter(TVelmoDocument* document);
    std::map<TVelmoDocument*, std::unique_ptr<TVelmoFilterDocument>> adapters_;
};

// Installs a host and the status message in FilterServices() while it lives; what it replaced
// comes back afterwards.
class TFilterHostInstall {
public:
    TFilterHostInstall();
    ~TFilterHostInstall();
    TFilterHostInstall(const TFilterHostInstall&) = delete;
    TFilterHostInstall& operator=(const TFilterHostInstall&) = delete;

private:
    TFilterHost host_;
    TFilterQuestions* previousAsk_;
    TFilterDocuments* previousDocuments_;
    std::function<void(const std::string&)> previousStatus_;
};
