#include "plugin/picamdesk/scripts/uDemoScripts.h"

#include "plugin/picamdesk/common/uDisplayParts.h"

#include <sstream>

namespace {

const char* const kDemoScriptBlock = R"(---0
' Two frames of 10 seconds, binned 1x1 and 2x2, each renamed.
Camera.binning(1)
Camera.start(10)
Camera.wait
Image.rename("demo_bin1.fit")
Camera.binning(2)
Camera.start(10)
Camera.wait
Image.rename("demo_bin2.fit")
PRINT "Done"
---1
' Where the mount points, then 5 degrees to the north and the east.
ra = Telescope.ra
dec = Telescope.dec
PRINT "RA = "; ra; "  Dec = "; dec
Telescope.goto(ra + 5 / 15, dec + 5)
Telescope.wait
PRINT "Now at RA = "; Telescope.ra; "  Dec = "; Telescope.dec
---2
' Two frames through each of the filters C, R, G and B.
FOR f = 1 TO 4
  Wheel.goto(f)
  FOR n = 1 TO 2
    Camera.start(5)
    Camera.wait
    Image.rename("filter" + str$(f) + "_" + str$(n) + ".fit")
  NEXT n
NEXT f
PRINT "Eight frames taken"
---3
' The squares of the numbers 1 to 10.
CLS
FOR i = 1 TO 10
  PRINT i; " squared is "; i * i
NEXT i
---4
' Texts built piece by piece, and the output kept in a file.
s = ""
FOR i = 1 TO 5
  s = s + chr$(64 + i)
  PRINT s
NEXT i
PRINT "Length: "; len(s)
output.save("demo_output.txt")
---5
' A name asked for, a message, and the text files of a folder.
name = "Sky"
input "Your name", name
message("Hello " + name)
f = findfile$("*.txt")
WHILE f <> ""
  PRINT f
  f = findfile$("")
ENDWHILE
---6
' A text file read line by line, the time and numbers in several forms.
t = opentext$("demo_output.txt")
PRINT t
PRINT "Time: "; time$
PRINT "Date: "; date$
PRINT format$("0.000", pi)
PRINT hex$(255)
---7
' Every object of the telescope window's list: goto, expose and save.
n = 0
WHILE Telescope.nextobject()
  n = n + 1
  Telescope.wait
  Camera.start(30)
  Camera.wait
  Image.save("sn_" + str$(n) + ".fit")
ENDWHILE
PRINT n; " objects imaged"
---8
' Two rows of three fields, moved by goto.
ra = Telescope.ra
dec = Telescope.dec
FOR row = 0 TO 1
  FOR col = 0 TO 2
    Telescope.goto(ra + col * 0.02, dec + row * 0.3)
    Telescope.wait
    Camera.start(60)
    Camera.wait
    Image.save("ast_" + str$(row) + str$(col) + ".fit")
  NEXT col
NEXT row
---9
' Two rows of three fields, moved by timed pulses.
FOR row = 0 TO 1
  FOR col = 0 TO 2
    Camera.start(60)
    Camera.wait
    Image.save("astp_" + str$(row) + str$(col) + ".fit")
    Telescope.pulse("E", 4)
  NEXT col
  Telescope.pulse("N", 6)
NEXT row
---10
' A 2x2 mosaic by goto.
ra = Telescope.ra
dec = Telescope.dec
FOR y = 0 TO 1
  FOR x = 0 TO 1
    Telescope.goto(ra + x * 0.03, dec + y * 0.4)
    Telescope.wait
    Camera.start(30)
    Camera.wait
    Image.save("mosaic2_" + str$(y) + str$(x) + ".fit")
  NEXT x
NEXT y
---11
' A 3x3 mosaic by goto.
ra = Telescope.ra
dec = Telescope.dec
FOR y = 0 TO 2
  FOR x = 0 TO 2
    Telescope.goto(ra + x * 0.03, dec + y * 0.4)
    Telescope.wait
    Camera.start(30)
    Camera.wait
    Image.save("mosaic3_" + str$(y) + str$(x) + ".fit")
  NEXT x
NEXT y
---12
' A 3x3 mosaic by timed pulses.
FOR y = 0 TO 2
  FOR x = 0 TO 2
    Camera.start(30)
    Camera.wait
    Image.save("mosaicp_" + str$(y) + str$(x) + ".fit")
    Telescope.pulse("E", 5)
  NEXT x
  Telescope.pulse("W", 15)
  Telescope.pulse("N", 8)
NEXT y
---999
NGC2903 09 32 10 +21 30 03
NGC3344 10 43 31 +24 55 20
NGC3953 11 53 49 +52 19 37
NGC4725 12 50 27 +25 30 03
NGC5005 13 10 56 +37 03 33
NGC6946 20 34 52 +60 09 14
---
)";

} // namespace

std::vector<std::string> DemoScriptLines() {
    std::vector<std::string> lines;
    std::istringstream in(kDemoScriptBlock);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string DemoScriptText(const TTXTDat& lines, int n) {
    const std::vector<std::string>& all = lines.Lines();
    const std::string head = "---" + std::to_string(n);
    std::string text;
    bool inside = false, first = true;
    for (const std::string& line : all) {
        if (inside && line.rfind("---", 0) == 0) break;
        if (inside) {
            text += (first ? "" : "\n") + line;
            first = false;
        }
        if (line == head) inside = true;
    }
    return text;
}
