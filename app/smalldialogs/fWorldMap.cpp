#include "app/smalldialogs/fWorldMap.h"

#include "app/smalldialogs/uWorldMapRules.h"
#include "core/LibFolders.h"
#include "core/uPackedPicture.h"
#include "views/MainChild.h"
#include "views/controls/FCLang.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The map's client area: paints the raster, flipped, and hands the pointer to the form.
class TWorldMapBox : public QWidget {
public:
    TWorldMapBox(TFormWorldMap& form, const TImg32& raster) : QWidget(&form), form_(form), raster_(raster) {
        setObjectName("MapBox");
        setFixedSize(kWorldMapWidth, kWorldMapHeight);
        setMouseTracking(true);
        setCursor(ImageCursor(5));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QImage shown(raster_.Width(), raster_.Height(), QImage::Format_RGB32);
        for (int y = 0; y < raster_.Height(); ++y) {
            const uint32_t* source = raster_.Row(raster_.Height() - 1 - y);
            auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < raster_.Width(); ++x) line[x] = 0xFF000000u | (source[x] & 0xFFFFFF);
        }
        QPainter(this).drawImage(0, 0, shown);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        form_.MapMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            form_.MapMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
    }

private:
    TFormWorldMap& form_;
    const TImg32& raster_;
};

} // namespace

TFormWorldMap::TFormWorldMap(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), raster_(false), map_(new TWorldMapBox(*this, raster_)),
      labPos_(new QLabel(this)), labTemp_(new QLabel(this)) {
    setObjectName("FormWorldMap");
    setWindowTitle("Observatory");
    setModal(true);
    labPos_->setObjectName("LabPos");
    labTemp_->setObjectName("LabTemp");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ButOk");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("ButCancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* coordinates = new QGroupBox("Observatory coordinates", this);
    auto* labels = new QHBoxLayout(coordinates);
    labels->addWidget(labPos_);
    labels->addWidget(labTemp_);
    auto* panel = new QHBoxLayout;
    panel->addWidget(coordinates, 1);
    panel->addWidget(ok);
    panel->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(map_);
    layout->addLayout(panel);
    TFCLang(this).Translate();
}

TFormWorldMap::~TFormWorldMap() = default;

void TFormWorldMap::DrawMap() {
    if (!LoadImg32Packed(raster_, DataFolder() + kWorldMapFile) || raster_.Width() != kWorldMapWidth ||
        raster_.Height() != kWorldMapHeight) {
        raster_.SetSize(kWorldMapWidth, kWorldMapHeight);
        raster_.Fill(0);
    }
    int px = 0, py = 0;
    WorldMapPixelOf(Longitude, Latitude, px, py);
    DrawWorldMapMarker(raster_, px, py);
    DrawWorldMapFrame(raster_);
    map_->update();
}

void TFormWorldMap::showEvent(QShowEvent* event) {
    DrawMap();
    labPos_->setText(QString::fromStdString(FormatPosition(Longitude, Latitude)));
    QDialog::showEvent(event);
}

void TFormWorldMap::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) reject();
    else QDialog::keyPressEvent(event);
}

void TFormWorldMap::MapMouseMove(int x, int y) {
    double longitude = 0, latitude = 0;
    WorldMapPositionAt(x, y, longitude, latitude);
    labTemp_->setText(QString::fromStdString(FormatPosition(longitude, latitude)));
}

void TFormWorldMap::MapMouseDown(int x, int y) {
    WorldMapPositionAt(x, y, Longitude, Latitude);
    labPos_->setText(QString::fromStdString(FormatPosition(Longitude, Latitude)));
    DrawMap();
}
