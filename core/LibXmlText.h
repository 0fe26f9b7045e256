#pragma once
// Text inside XML, as the INDI protocol and ADES reports are written.
#include <string>
#include <string_view>

// & < > " and ' as XML's entities, for element text and attribute values.
std::string XmlEscaped(std::string_view text);
