// The tagged-control files of the camera panel's windows (gui.ini, telescop.ini, focus.ini) on any
// bytes: a window with a control of every stored kind takes the file's values (its own lines and
// the dialog-value store's), and its store text is made again.
#include "FuzzConfig.h"
#include "FuzzQt.h"
#include "core/LibAutosave.h"
#include "plugin/picamdesk/common/uAutoSave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>
#include <string>

namespace {

constexpr char kFile[] = "gui.ini";

// Tags 1001 on, as the windows number theirs, and three controls of the dialog-value store.
void AddControls(QWidget& window) {
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->addItems({"a", "b", "c"});
    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItems({"1", "2"});
    auto* list = new QListWidget;
    list->addItems({"x", "y"});
    auto* spin = new QSpinBox;
    spin->setRange(-5, 500);
    auto* group = new QGroupBox;
    auto* groupLayout = new QVBoxLayout(group);
    for (int i = 0; i < 3; ++i) groupLayout->addWidget(new QRadioButton(group));
    QWidget* controls[] = {new QLineEdit, new QCheckBox,       new QRadioButton, combo, editable, list, spin,
                           new QDoubleSpinBox, group, new QPlainTextEdit};
    int tag = 1000;
    for (QWidget* control : controls) {
        layout->addWidget(control);
        control->setProperty("tag", ++tag);
    }
    auto* kept = new QComboBox;
    kept->addItems({"p", "q"});
    QWidget* keptControls[] = {new QLineEdit, new QCheckBox, kept};
    const char* names[] = {"SeqName", "Background", "Binning"};
    for (int i = 0; i < 3; ++i) {
        keptControls[i]->setObjectName(names[i]);
        keptControls[i]->setProperty("tag", kAutosaveTag);
        layout->addWidget(keptControls[i]);
    }
}

std::string Reload(const std::string& text) {
    WriteFuzzBytes(FuzzConfigFolder() + kFile, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    QWidget window;
    window.setObjectName("FormQCCD");
    AddControls(window);
    TAutoSave store;
    store.LoadFromFile(kFile, window);
    return store.StoreText(window);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFuzzApplication();
    const std::string text = Reload(std::string(reinterpret_cast<const char*>(data), size));
    // What was stored reads back to the same values; a carriage return inside a value is taken as
    // the end of a CR LF line.
    if (std::memchr(data, '\r', size) == nullptr && Reload(text) != text) __builtin_trap();
    return 0;
}
