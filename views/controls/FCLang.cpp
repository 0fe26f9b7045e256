#include "views/controls/FCLang.h"

#include "core/LibLang.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabWidget>

namespace {

// Texts such as "1:1" or "10%" of buttons and edits (a leading digit) stay as they are; labels
// are always looked up.
bool TranslatableText(const QString& text, bool isLabel) {
    if (text.size() < 2 || text.size() > 249) return false;
    const char16_t first = text[0].unicode();
    return isLabel || first < u'0' || first > u'9';
}

// Replaces the text by its translation when that is not empty.
template <class TSet> void TranslateInto(const QString& text, TSet&& set) {
    const QString translated = TranslateQString(text);
    if (!translated.isEmpty() && translated != text) set(translated);
}

// The parts that compound controls make for themselves (a spin box's edit, a combo box's list).
bool IsPartOfCompound(const QWidget* widget, const QWidget* form) {
    if (widget->objectName().startsWith(QLatin1String("qt_"))) return true;
    for (const QWidget* p = widget->parentWidget(); p != nullptr && p != form; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) return true;
    return false;
}

void TranslateActions(const QList<QAction*>& actions, QSet<QAction*>& done) {
    for (QAction* action : actions) {
        if (done.contains(action)) continue;
        done.insert(action);
        TranslateInto(action->text(), [action](const QString& t) { action->setText(t); });
        if (!action->statusTip().isEmpty())
            TranslateInto(action->statusTip(), [action](const QString& t) { action->setStatusTip(t); });
        if (QMenu* sub = action->menu()) TranslateActions(sub->actions(), done);
    }
}

void TranslateItems(QWidget* widget) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            TranslateInto(combo->itemText(i), [combo, i](const QString& t) { combo->setItemText(i, t); });
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            TranslateInto(item->text(), [item](const QString& t) { item->setText(t); });
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
            TranslateInto(tabs->tabText(i), [tabs, i](const QString& t) { tabs->setTabText(i, t); });
    }
}

void TranslateControl(QWidget* widget) {
    if (!widget->toolTip().isEmpty())
        TranslateInto(widget->toolTip(), [widget](const QString& t) { widget->setToolTip(t); });
    const auto text = [widget](const QString& current, bool isLabel, auto set) {
        if (TranslatableText(current, isLabel)) TranslateInto(current, set);
    };
    if (auto* label = qobject_cast<QLabel*>(widget))
        text(label->text(), true, [label](const QString& t) { label->setText(t); });
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text(button->text(), false, [button](const QString& t) { button->setText(t); });
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        text(group->title(), false, [group](const QString& t) { group->setTitle(t); });
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text(edit->text(), false, [edit](const QString& t) { edit->setText(t); });
    TranslateItems(widget);
}

} // namespace

QString TranslateQString(const QString& text) {
    return QString::fromStdString(TranslateString(text.toStdString()));
}

void TranslateMenuItem(QAction* item) {
    QSet<QAction*> done;
    TranslateActions({item}, done);
}

TFCLang::TFCLang(QWidget* form) : QObject(form) {}

bool TFCLang::LoadLanguage(const QString& fileName) { return ::LoadLanguage(fileName.toStdString()); }

void TFCLang::Translate() {
    if (LanguageLineCount() > 1)
        if (auto* form = qobject_cast<QWidget*>(parent())) TranslateForm(form);
}

void TFCLang::TranslateForm(QWidget* form) {
    if (!form->windowTitle().isEmpty())
        TranslateInto(form->windowTitle(), [form](const QString& t) { form->setWindowTitle(t); });
    QSet<QAction*> done;
    for (QMenuBar* menuBar : form->findChildren<QMenuBar*>()) TranslateActions(menuBar->actions(), done);
    for (QObject* child : form->findChildren<QObject*>()) {
        if (auto* menu = qobject_cast<QMenu*>(child)) {
            TranslateActions(menu->actions(), done);
        } else if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (!qobject_cast<QMenuBar*>(widget) && !IsPartOfCompound(widget, form)) TranslateControl(widget);
        } else if (auto* action = qobject_cast<QAction*>(child); action && done.contains(action)) {
            continue;
        } else if (OnUnknownComponent && child != this) {
            OnUnknownComponent(child);
        }
    }
}
