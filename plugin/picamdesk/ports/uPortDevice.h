#pragma once
// A box of "COM n" choices names the device each port stands for on this system ("COM 1
// /dev/ttyUSB0", by the serial.ini mapping or else the system's list of serial devices), and
// beside it the chosen port's device. The choices keep their places, so stored ports still hold.
class QComboBox;
class QWidget;

// The box and, after it, the label "PortDevice" with the chosen port's device path, "no device"
// when the port maps to none, nothing for the parallel ports after the 16 serial ones; the row
// takes the box's parent.
QWidget* WithPortDevice(QComboBox* ports);
