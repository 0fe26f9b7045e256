#pragma once
// The translator that sits on a form: replaces the form's visible English texts (caption, menus,
// control texts and hints, list and combo items) by those of the loaded language table.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;

// The translation of a visible text, or the text itself.
QString TranslateQString(const QString& text);
// The action's text and hint (status tip), then every action of its sub-menu, recursively.
void TranslateMenuItem(QAction* item);

class TFCLang : public QObject {
    Q_OBJECT
public:
    // Sits on form (as its child) and translates it.
    explicit TFCLang(QWidget* form);

    // Loads a language file into the program-wide table.
    static bool LoadLanguage(const QString& fileName);

    // Translates the owner form when the table holds more than one line.
    void Translate();
    void TranslateForm(QWidget* form);

    // Called for every child of the form that is neither a widget nor a menu action, with that child.
    std::function<void(QObject* sender)> OnUnknownComponent;
};
