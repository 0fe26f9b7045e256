#pragma once
// "Observatory": a borderless modal world map on which a click picks the observatory's position.
// The map is "WorldMap.ubp" of the program folder; without it the window shows the marker and the
// frame alone.
#include "core/Img32.h"

#include <QDialog>

class QLabel;

class TFormWorldMap : public QDialog {
    Q_OBJECT
public:
    explicit TFormWorldMap(QWidget* parent = nullptr);
    ~TFormWorldMap() override;

    // Set before showing, read after OK; degrees, east and north positive.
    double Longitude = 0;
    double Latitude = 0;

    const TImg32& Raster() const { return raster_; }
    QWidget* MapBox() const { return map_; }
    QLabel* LabPos() const { return labPos_; }
    QLabel* LabTemp() const { return labTemp_; }

    // Window column and row of the map (row 0 at the top).
    void MapMouseMove(int x, int y);
    void MapMouseDown(int x, int y);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The map loaded again (which erases the old marker), then the marker and the frame.
    void DrawMap();

    TImg32 raster_;
    QWidget* map_;
    QLabel* labPos_;
    QLabel* labTemp_;
};
