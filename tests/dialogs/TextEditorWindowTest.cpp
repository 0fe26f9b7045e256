#include "dialogs/measure/fTexEdit.h"

#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "dialogs/measure/TextEditorRules.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "views/FormSave.h"
#include "views/MainChild.h"
#include "views/controls/FCButton.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Answers the save dialog with the name, or cancels it when the name is empty.
class TSaveDialogAnswer : public TFileDialogs {
public:
    TSaveDialogAnswer() : previous_(std::exchange(DocumentServices().Files, this)) {}
    ~TSaveDialogAnswer() override { DocumentServices().Files = previous_; }
    TSaveDialogAnswer(const TSaveDialogAnswer&) = delete;
    TSaveDialogAnswer& operator=(const TSaveDialogAnswer&) = delete;

    bool ExecuteOpen(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
    bool ExecuteSave(const std::string&, const std::string&, const std::string&, const std::string&,
                     std::string& fileName) override {
        ++Asked;
        fileName = FileName;
        return !FileName.empty();
    }

    std::string FileName;
    int Asked = 0;

private:
    TFileDialogs* previous_;
};

// Answers the save prompt and counts how often it was asked.
class TPromptAnswer {
public:
    explicit TPromptAnswer(int answer)
        : previous_(SetSavePromptRunner([this, answer](TFormSave& prompt) {
              ++Asked;
              SaveEnabled = prompt.ButSave()->isEnabled();
              return answer;
          })) {}
    ~TPromptAnswer() { SetSavePromptRunner(previous_); }
    TPromptAnswer(const TPromptAnswer&) = delete;
    TPromptAnswer& operator=(const TPromptAnswer&) = delete;

    int Asked = 0;
    bool SaveEnabled = true;

private:
    TSavePromptRunner previous_;
};

class TextEditorWindow : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }

    std::string Path(const std::string& name) const { return (folder.path() + "/").toStdString() + name; }

    QTemporaryDir folder;
};

TEST_F(TextEditorWindow, MpcReportTintsItsColumns) {
    QPointer<TFormText> editor = new TFormText(nullptr, true);
    EXPECT_EQ(MPCReportEditor(), editor.data());
    editor->SetLines({"OBS J. Smith", "     K04R00A  C2004 09 16.17073"});
    const QList<QTextLayout::FormatRange> header = editor->REdit()->document()->firstBlock().layout()->formats();
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0].start, 0);
    EXPECT_EQ(header[0].length, 3);
    EXPECT_EQ(header[0].format.background().color(), QColor(0xE0, 0xE0, 0xFF));
    const QList<QTextLayout::FormatRange> line = editor->REdit()->document()->lastBlock().layout()->formats();
    ASSERT_EQ(line.size(), 3);
    const auto navy = std::find_if(line.begin(), line.end(), [](const QTextLayout::FormatRange& r) { return r.start == 14; });
    ASSERT_NE(navy, line.end());
    EXPECT_EQ(navy->length, 1);
    EXPECT_EQ(navy->format.foreground().color(), QColor(0, 0, 0x80));
    delete editor.data();
    EXPECT_EQ(MPCReportEditor(), nullptr);

    TFormText plain(nullptr, false);
    plain.SetLines({"OBS J. Smith"});
    EXPECT_TRUE(plain.REdit()->document()->firstBlock().layout()->formats().isEmpty());
}

TEST_F(TextEditorWindow, SaveAddsTheTextExtension) {
    TSaveDialogAnswer dialog;
    dialog.FileName = Path("report");
    TFormText editor(nullptr, false);
    editor.SetLines({"COD 691", "OBS J. Smith"});
    editor.REdit()->document()->setModified(true);
    ASSERT_TRUE(editor.Save());
    EXPECT_EQ(ReadBytes(Path("report.txt")), "COD 691\nOBS J. Smith\n");
    EXPECT_FALSE(editor.REdit()->document()->isModified());
}

TEST_F(TextEditorWindow, PlotItemFollowsTheText) {
    TFormText editor(nullptr, false);
    editor.SetLines({"# JD magnitude", "2450000.5 12.1", "2450001.5 12.3"});
    editor.PopupMenuPopup();
    EXPECT_TRUE(editor.PhotometryPlotItem()->isVisible());
    editor.SetLines({"Star", "Magnitude", "Data"});
    editor.PopupMenuPopup();
    EXPECT_FALSE(editor.PhotometryPlotItem()->isVisible());
}

TEST_F(TextEditorWindow, FreshMpcEditorAsksBeforeClosing) {
    TPromptAnswer prompt(SaveAnswerDontSave);
    QPointer<TFormText> editor = new TFormText(nullptr, true);
    editor->LoadReportHeader();
    editor->show();
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(prompt.Asked, 1);
    EXPECT_FALSE(prompt.SaveEnabled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(MPCReportEditor(), nullptr);
}

TEST_F(TextEditorWindow, SaveAsThatDidNotWriteKeepsTheWindow) {
    TPromptAnswer prompt(SaveAnswerSave);
    TSaveDialogAnswer dialog;
    TMessageRecorder messages;
    TFormText editor(nullptr, false);
    editor.SetLines({"a report"});
    editor.show();

    EXPECT_FALSE(editor.close()) << "cancelled save dialog";
    EXPECT_EQ(dialog.Asked, 1);
    EXPECT_TRUE(messages.Messages.empty());

    dialog.FileName = Path("report.txt");
    {
        TScopedWriteFailure fullDisk;
        EXPECT_FALSE(editor.close()) << "failed write";
    }
    EXPECT_EQ(messages.Messages.size(), 1u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dialog.FileName)));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.REdit()->document()->isModified());
    EXPECT_EQ(editor.Lines(), std::vector<std::string>{"a report"});

    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(editor.close());
    EXPECT_EQ(ReadBytes(dialog.FileName), "a report\n");
}

TEST_F(TextEditorWindow, MpcReportIsOneWindowFilledWithTheHeader) {
    const std::string kept = Options().Observatory.MPCReport;
    Options().Observatory.MPCReport = "COD 691|OBS J. Smith||";
    {
        QWidget owner;
        TFormText* report = ShowMPCReport(owner);
        EXPECT_EQ(ShowMPCReport(owner), report);
        EXPECT_EQ(report->Lines(), (std::vector<std::string>{"COD 691", "OBS J. Smith", ""}));
        EXPECT_EQ(MpcObservatoryCode(report->Lines()), "691");
        TFormText* plain = ShowTextEditor(owner, {"a list"});
        EXPECT_NE(ShowTextEditor(owner, {"a list"}), plain);
        EXPECT_FALSE(plain->IsMpcReport());
        EXPECT_EQ(plain->Lines(), std::vector<std::string>{"a list"});
    }
    EXPECT_EQ(MPCReportEditor(), nullptr);
    Options().Observatory.MPCReport = kept;
}

TEST_F(TextEditorWindow, ReportWithTheSampleHeaderIsWrittenOnlyWhenTheUserSaysSo) {
    TSaveDialogAnswer dialog;
    dialog.FileName = Path("report.txt");
    for (const int answer : {IDNO, IDYES}) {
        std::vector<std::string> questions;
        const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string&, const std::string& text, int) {
            questions.push_back(text);
            return answer;
        });
        TFormText report(nullptr, true);
        report.LoadReportHeader();
        EXPECT_EQ(report.Save(), answer == IDYES);
        SetMessageBoxHandler(previous);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find("sample header"), std::string::npos);
    }
    EXPECT_EQ(dialog.Asked, 1);

    const struct {
        std::vector<std::string> header;
        bool sample;
    } cases[] = {
        {{"COD XXX", "OBS A. Real"}, true},
        {{"COD 691", "OBS J. Sample, K. Example"}, true},
        {{"COD 691", "CON A. Real, 1 Real Street", "OBS A. Real", "TEL 0.35-m f/5.5 reflector", "NET GSC"}, false},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(CarriesSampleHeader(c.header), c.sample) << (c.header.empty() ? "" : c.header[0]);
}

TEST_F(TextEditorWindow, CtrlSSavesTheReportBeforeTheMainWindowsSave) {
    TSaveDialogAnswer dialog;
    dialog.FileName = Path("keys.txt");
    QWidget owner;
    int mainSaves = 0;
    auto* mainSave = new QAction(&owner);
    mainSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QObject::connect(mainSave, &QAction::triggered, [&mainSaves] { ++mainSaves; });
    owner.addAction(mainSave);
    owner.show();
    auto* editor = new TFormText(&owner, true);
    editor->SetLines({"COD 691", "OBS A. Real"});
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->REdit()->setFocus();
    QTest::keyClick(editor->REdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialog.Asked, 1);
    EXPECT_EQ(mainSaves, 0);
    EXPECT_EQ(ReadBytes(Path("keys.txt")), "COD 691\nOBS A. Real\n");

    // Shown again after the save, it has nothing to ask on closing.
    TPromptAnswer prompt(SaveAnswerCancel);
    editor->hide();
    editor->show();
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(prompt.Asked, 0);
    delete editor;
}

int PdfPageCount(const QString& pdf) {
    QProcess info;
    info.start("pdfinfo", {pdf});
    if (!info.waitForFinished(30000)) return -1;
    const QRegularExpressionMatch pages =
        QRegularExpression(R"(^Pages:\s+(\d+))", QRegularExpression::MultilineOption).match(info.readAllStandardOutput());
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

TEST_F(TextEditorWindow, PrintedLinesFillThePagesTheRuleGives) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const TLinePrintLayout layout = LinePrintLayout(printer);
    ASSERT_GT(layout.PerPage, 20);
    EXPECT_NEAR(layout.Left, printer.width() / 15.0, 1e-9);
    for (const int count : {layout.PerPage, 2 * layout.PerPage + 1}) {
        const QString pdf = folder.filePath(QString("lines%1.pdf").arg(count));
        printer.setOutputFileName(pdf);
        std::vector<std::string> lines(count, std::string(80, 'W'));
        ASSERT_TRUE(PrintLines(lines, printer));
        EXPECT_EQ(PdfPageCount(pdf), PageCount(count, layout.PerPage)) << count << " lines";
    }
}
} // namespace
