#include "atlas/qt/uCatalogueNotice.h"

#include "core/LibUiHooks.h"
#include "views/controls/HelpKey.h"
#include "views/controls/QtText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

void ShowCatalogueNotice(QWidget& owner, const TCatalogueNotice& notice) {
    QTimer::singleShot(0, &owner, [owner = QPointer<QWidget>(&owner), text = notice.Text,
                                   helpContext = notice.HelpContext, caption = notice.Caption] {
        if (!owner) return;
        auto* box = new QDialog(owner);
        box->setObjectName("CatalogueNotice");
        box->setWindowTitle(Q(caption));
        box->setAttribute(Qt::WA_DeleteOnClose);
        auto* label = new QLabel(Q(text), box);
        label->setObjectName("LabNotice");
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(460);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help, box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::helpRequested, box, [helpContext] { ShowHelpContext(helpContext); });
        SetHelpContext(*box, helpContext);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(label);
        layout->addWidget(buttons);
        box->show();
    });
}
