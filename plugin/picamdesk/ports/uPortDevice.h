#pragma once
// Beside a box of "COM n" choices: the device the chosen port stands for on this system
// ("/dev/ttyUSB0", by the serial.ini mapping or else the system's list of serial devices).
class QComboBox;
class QWidget;

// The box and, after it, the label "PortDevice" with the chosen port's device path, "no device"
// when the port maps to none, nothing for the parallel ports after the 16 serial ones; the row
// takes the box's parent.
QWidget* WithPortDevice(QComboBox* ports);
