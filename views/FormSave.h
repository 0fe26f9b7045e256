#pragma once
// The question "Save changes to disk ?" asked before a window with unsaved changes closes.
// Made once and reused; the caller sets the caption (the document's name) and whether "Save"
// (to the same file) is allowed, then runs Execute.
#include "views/FormSaveRules.h"

#include <QDialog>

class TXMButton;
class QLabel;

class TFormSave;
// The prompt's answer through the runner set with SetSavePromptRunner, else its Execute.
int RunSavePrompt(TFormSave& prompt);

class TFormSave : public QDialog {
    Q_OBJECT
public:
    explicit TFormSave(QWidget* parent = nullptr);

    // SaveAnswerSave (SaveToSameFile tells which kind), SaveAnswerCancel or SaveAnswerDontSave.
    int Execute();
    // True when the answer was "Save", false for "Save as ..".
    bool SaveToSameFile() const { return saveToSameFile_; }

    TXMButton* ButSaveAs() const { return butSaveAs_; }
    TXMButton* ButSave() const { return butSave_; }
    TXMButton* ButCancel() const { return butCancel_; }
    TXMButton* ButDontSave() const { return butDontSave_; }
    QLabel* Question() const { return question_; }

    // Closing the window is the same as "Cancel".
    void reject() override { done(SaveAnswerCancel); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TXMButton* AddButton(const char* name, const QString& caption);
    void Click(TSaveButton button);

    QLabel* question_;
    TXMButton* butSaveAs_;
    TXMButton* butSave_;
    TXMButton* butCancel_;
    TXMButton* butDontSave_;
    bool saveToSameFile_ = false;
};
