#pragma once
// The star chart on a printed page: a frame of 90 % of the page with the aspect of the paint box,
// the stars as black disks, the other objects as on screen with the printer's pen, and the status
// line with the chart date above the frame.
class QPainter;
class TChartView;

void PrintChart(QPainter& page, int pageWidth, int pageHeight, const TChartView& view);
