#pragma once
// The user's own names of the serial ports: "serial.ini" of the per-user folder maps port n to a
// device by a line "COMn=/dev/ttyUSB0".
#include <optional>
#include <string>

// The device the file names for port n (empty: the user took the port away); none when the file
// does not name the port.
std::optional<std::string> MappedSerialDevice(int portNumber);
