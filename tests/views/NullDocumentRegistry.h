/*
 * Answers lookups with null, counts zero documents, lists no titles and ignores requests to
 * scroll, pan or zoom. A subclass that holds documents must override the count and the lookups its
 * test reaches together, or the code under test gets answers that contradict one another.
 */
#pragma once
// A registry of no documents: test registries override only what their test needs.
#include "views/DocumentServices.h"

#include <string>
#include <vector>

class TNullDocumentRegistry : public TDocumentRegistry {
public:
    TVelmoDocument* ActiveDocument() override { return nullptr; }
    int Count() const override { return 0; }
    TVelmoDocument* FindByTitle(const std::string&) override { return nullptr; }
    TVelmoDocument* FindByFileName(const std::string&) override { return nullptr; }
    TVelmoDocument* FindByChannelLetter(char) override { return nullptr; }
    TVelmoDocument* ChooseSecondImage(TVelmoDocument*, const std::string&) override { return nullptr; }
    void SyncScroll(TVelmoDocument&) override {}
    void PanAll(int, int, bool, TVelmoDocument&) override {}
    void ZoomAll(int, TVelmoDocument&, bool) override {}
    std::vector<std::string> ListTitles() const override { return {}; }
    TVelmoDocument* OpenImage(const std::string&, bool) override { return nullptr; }
};
