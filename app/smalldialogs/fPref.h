#pragma once
// "Preferences": the program options on six tabs, every control on one option field. Created at
// start and kept; OK copies the controls into the options and tells the atlas, the image windows
// and the tool bars, Cancel copies the options back into the controls. The options file is only
// written when the program ends.
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QWidget;
class TFormWorldMap;
class TNumEdit;

class TFormOptions : public QDialog {
    Q_OBJECT
public:
    enum TPage { PageOptions, PageStars, PageObserver, PageMpc, PageRaw, PageStarAtlas };

    explicit TFormOptions(QWidget* parent = nullptr);
    ~TFormOptions() override;

    // The menu's "Preferences": the page used last, but never the RAW or atlas page.
    int ShowOptions();
    int ShowRawPage();
    int ShowStarAtlasPage();

    void OptionsToControls();
    // The controls from the options and the rules that depend on them.
    void ResetControls();
    void ControlsToOptions();

    QTabWidget* Pages() const { return pages_; }
    // The world-map picker once it was opened.
    TFormWorldMap* WorldMap() const { return worldMap_; }
    // A control by its name ("CBBigIcons", "EdRadius1", "RGRawKind"...).
    template <class T> T* Control(const char* name) const { return findChild<T*>(QString::fromLatin1(name)); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Building.
    QWidget* BuildOptionsPage();
    QWidget* BuildStarsPage();
    QWidget* BuildObserverPage();
    QWidget* BuildMpcPage();
    QWidget* BuildRawPage();
    QWidget* BuildStarAtlasPage();
    QCheckBox* NewCheck(const char* name, const char* caption, QWidget* parent);
    TNumEdit* NewNum(const char* name, double low, double high, double step, int decimals, QWidget* parent);
    QLineEdit* NewEdit(const char* name, QWidget* parent);
    QButtonGroup* NewRadioGroup(const char* name, const QStringList& items, QWidget* box);
    QWidget* FolderRow(const char* name, QWidget* parent);

    // Access by name.
    QCheckBox* Check(const char* name) const;
    TNumEdit* Num(const char* name) const;
    QLineEdit* Edit(const char* name) const;
    QButtonGroup* Radio(const char* name) const;
    QComboBox* Combo(const char* name) const;

    // Handlers.
    void ButOkClick();
    void ButCaClick();
    void OutsideRule();
    void CatalogChange(int catalogue, bool byUser);
    void CatalogEnableRule();
    void AtlasControlChange(const char* name);
    void PackedFormatRule();
    void RawEnableRule();
    void DslrEnableRule();
    void ExtensionExit(QLineEdit* edit);
    void BrowseFolder(QLineEdit* edit);
    void ButGridColorClick();
    void CBBigIconsClick();
    void ButWorldMapClick();

    QTabWidget* pages_;
    QRadioButton* codeButton_ = nullptr;
    QRadioButton* codeNameButton_ = nullptr;
    QWidget* rawFileGroup_ = nullptr;
    TFormWorldMap* worldMap_ = nullptr;
    int shownCatalog1_ = -1;
    int shownCatalog2_ = -1;
    bool atlasFlag_ = false;
    bool catalog2LimitFlag_ = false;
    bool iconsFlag_ = false;
    bool refreshFlag_ = false;
};
