#include "views/FilterHost.h"

#include "engine/uFilMan.h"
#include "tests/views/DocumentFakes.h"
#include "tests/views/NullDocumentRegistry.h"

#include <gtest/gtest.h>

namespace {

// One open document found by its file name.
class TOneDocumentRegistry : public TNullDocumentRegistry {
public:
    explicit TOneDocumentRegistry(TVelmoDocument* document) : document_(document) {}
    TVelmoDocument* ActiveDocument() override { return document_; }
    int Count() const override { return document_ != nullptr ? 1 : 0; }
    TVelmoDocument* FindByFileName(const std::string& name) override {
        return document_ != nullptr && document_->ShortName() == name ? document_ : nullptr;
    }

private:
    TVelmoDocument* document_;
};

// The select dialog confirmed, with the image chosen or with none to offer.
class TConfirmingSelect : public TAnsweringAsk {
public:
    bool ChooseImage(TVelmoDocument*, const std::string&, TVelmoDocument*& chosen) override {
        chosen = Chosen;
        return true;
    }
    TVelmoDocument* Chosen = nullptr;
};

struct FilterHost : DocumentFixture, ::testing::Test {
    FilterHost() { DocumentServices().Ask = &ask; }
    TConfirmingSelect ask;
    TFilterHostInstall install;
};

TEST_F(FilterHost, RecordAskedAndAppliedOnADocument) {
    auto document = CreateEmptyDocument(8, 6, false, true);
    document->Image().Fill(10);
    TVelmoFilterDocument adapter(*document);
    ask.Answer = 5;
    TFilterManager record;
    AskOperationParameters(record, &adapter.Image(), &adapter, 0); // "Add offset"
    ASSERT_FALSE(record.Cancelled);
    EXPECT_EQ(record.Params[0], 5);
    ApplyOperation(record, adapter);
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(document->Image().Plane1().GetPixel(3, 2), 15);
}

TEST_F(FilterHost, SelectImageTellsACancelFromNoImage) {
    auto document = CreateEmptyDocument(8, 6, false, true);
    TOneDocumentRegistry registry(document.get());
    DocumentServices().Documents = &registry;
    TFilterDocument* chosen = nullptr;
    ASSERT_TRUE(FilterServices().Ask->SelectImage("Add image:", chosen));
    EXPECT_EQ(chosen, nullptr);

    ask.Chosen = document.get();
    ASSERT_TRUE(FilterServices().Ask->SelectImage("Add image:", chosen));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(&chosen->Image(), &document->Image());

    TAnsweringAsk cancelling; // its select dialog finds nothing: a cancel
    DocumentServices().Ask = &cancelling;
    TFilterManager record;
    record.Code = 61;
    AskSecondImage(record);
    EXPECT_TRUE(record.Cancelled);
    EXPECT_EQ(record.AskAtRun, 1);
}

TEST_F(FilterHost, SecondImageFoundByFileNameIsTheSameAdapterEachTime) {
    auto document = CreateEmptyDocument(8, 6, false, true);
    TOneDocumentRegistry registry(document.get());
    DocumentServices().Documents = &registry;
    TFilterDocuments* documents = FilterServices().Documents;
    EXPECT_EQ(documents->Count(), 1);
    TFilterDocument* found = documents->FindByFileName(document->ShortName());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(documents->FindByFileName(document->ShortName()), found);
    EXPECT_EQ(found->NumberedName(), document->NumberedName());
    EXPECT_EQ(documents->FindByFileName("other.fit"), nullptr);
}

TEST_F(FilterHost, StatusGoesToTheRightLabelAndTheInstallIsUndone) {
    FilterServices().ShowStatusMessage("Optimal coefficient: 1");
    EXPECT_EQ(mainWindow.LastStatus, "Optimal coefficient: 1");
    EXPECT_EQ(journal.CountOf("Status 2"), 1);
    {
        TFilterHostInstall inner;
        EXPECT_NE(FilterServices().Documents, nullptr);
    }
    EXPECT_NE(FilterServices().Ask, nullptr); // the outer host is back
}

} // namespace

TEST(FilterHostInstall, LeavesNoHostBehind) {
    { TFilterHostInstall install; }
    EXPECT_EQ(FilterServices().Ask, nullptr);
    EXPECT_EQ(FilterServices().Documents, nullptr);
    EXPECT_FALSE(FilterServices().ShowStatusMessage);
}
