// The header window: card colours, protection of the first five cards, storing edits.
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/HeaderRules.h"
#include "views/fHeader.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// Brings a card to the 80 characters of a FITS header card; a longer string would be cut.
std::string Pad(std::string card) {
    card.resize(80, ' ');
    return card;
}

struct HeaderWindow : TWithApplication, DocumentFixture, ::testing::Test {
    // The pointer turns null once the window has deleted itself, and deleting null does nothing.
    // This body runs before the base destructors, so a window still open goes while the base
    // fixtures stand.
    ~HeaderWindow() override { delete window.data(); }
    HeaderWindow() : document(Windowed()) {
        TFitsStrings& header = document.Image().Header();
        header.Clear();
        for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                  -32", "NAXIS   =                    2",
                                 "NAXIS1  =                   40", "NAXIS2  =                   30",
                                 "OBJECT  = 'M31     '           / target", "END"})
            header.Add(Pad(card));
        // Cleared after the cards are added, so that a modified flag seen later comes from the
        // window and not from this setup.
        document.SetModified(false);
        ShowHeaderView(&document);
        window = dynamic_cast<TFormHeader*>(document.HeaderView());
    }
    TVelmoDocument& document;
    QPointer<TFormHeader> window;
};

} // namespace

TEST(HeaderColours, KeywordStringAndComment) {
    const std::string card = Pad("OBJECT  = 'M31     '           / target");
    // Columns count from 0: the quotes stand at 10 and 19, the slash at 31, and the comment runs
    // on through the padding to 79.
    const std::vector<THeaderSpan> spans = HeaderLineSpans(card);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_TRUE(spans[0].Background && spans[0].First == 0 && spans[0].Last == 7 && spans[0].Colour == 0xE0E0FF);
    EXPECT_TRUE(spans[1].First == 10 && spans[1].Last == 19 && spans[1].Colour == 0x000080);
    EXPECT_TRUE(spans[2].First == 31 && spans[2].Last == 79 && spans[2].Colour == 0x808080);

    // Without a closing quote neither the string nor the comment is coloured; the keyword
    // background alone remains.
    const std::vector<THeaderSpan> open = HeaderLineSpans(Pad("OBJECT  = 'M31       / no closing quote"));
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].Background);

    // A value ending beyond column 30 moves the comment to two columns after the quote.
    const std::string longValue = Pad("OBSERVER= 'A very long observer name' / who");
    const std::vector<THeaderSpan> moved = HeaderLineSpans(longValue);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[1].Last, 36);
    EXPECT_EQ(moved[2].First, 38);
    // One more space puts the slash at 39 instead of 38, so it no longer counts as the start of a
    // comment.
    EXPECT_EQ(HeaderLineSpans(Pad("OBSERVER= 'A very long observer name'  / who")).size(), 2u);

    // With the first argument true, cards 0 to 4 are locked and 5 is the first open one; with
    // false even card 0 may be edited.
    EXPECT_FALSE(CanEditHeaderLine(true, 4));
    EXPECT_TRUE(CanEditHeaderLine(true, 5));
    EXPECT_TRUE(CanEditHeaderLine(false, 0));
}

TEST_F(HeaderWindow, TypingOnAProtectedCardMovesTheCaretDown) {
    ASSERT_NE(window, nullptr);
    THeaderEditor* editor = window->Editor();
    EXPECT_EQ(editor->textCursor().blockNumber(), 5);
    QTextCursor caret(editor->document()->findBlockByNumber(2));
    editor->setTextCursor(caret);
    const QString before = editor->toPlainText();
    // The key is swallowed: the text stays as it was and the caret goes from card 2 to card 3.
    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_EQ(editor->toPlainText(), before);
    EXPECT_EQ(editor->textCursor().blockNumber(), 3);
    EXPECT_FALSE(window->IsModified());
}

TEST_F(HeaderWindow, ClosingUneditedLeavesHeaderAndModifiedFlag) {
    const TFitsStrings before = document.Image().Header();
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(document.HeaderView(), nullptr);
    EXPECT_TRUE(document.Image().Header() == before);
    EXPECT_FALSE(document.IsModified());
}

TEST_F(HeaderWindow, EditsGoBackIntoTheHeaderOnClose) {
    THeaderEditor* editor = window->Editor();
    // The typing goes to the caret's opening place, the start of card 5.
    QTest::keyClicks(editor, "COMMENT x");
    EXPECT_TRUE(window->TextEdited());
    EXPECT_TRUE(document.NeedsSaving());
    window->close();
    QApplication::processEvents();
    EXPECT_TRUE(document.IsModified());
    // Searching backwards from position 0 can match just there, so this tests for a prefix.
    EXPECT_EQ(document.Image().Header()[5].rfind("COMMENT x", 0), 0u);
}

TEST_F(HeaderWindow, OpensAtTheFirstCardWithTheCaretOnTheFirstEditableOne) {
    delete window.data();
    TFitsStrings& header = document.Image().Header();
    // Each insertion at 5 pushes the earlier ones down, so the five protected cards stay on top
    // and OBJECT ends up at 65.
    for (int i = 0; i < 60; ++i) header.Insert(5, Pad("COMMENT card " + std::to_string(i)));
    ShowHeaderView(&document);
    window = dynamic_cast<TFormHeader*>(document.HeaderView());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    THeaderEditor* editor = window->Editor();
    EXPECT_EQ(editor->cursorForPosition(QPoint(1, 1)).blockNumber(), 0);
    EXPECT_EQ(editor->textCursor().blockNumber(), 5);
}
