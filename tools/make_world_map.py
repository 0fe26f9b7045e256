#!/usr/bin/python3
"""Makes data/WorldMap.ubp, the observatory picker's world map.

The source is earth.jpg of Debian's xplanet-images (NASA Visible Earth), an equirectangular map
with longitude -180 at the left and north at the top; it is scaled to 1200 x 600 and packed with
tools/ubmp_pack (build it first). Run from the source tree:
    /usr/bin/python3 tools/make_world_map.py build/tools/ubmp_pack
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

SOURCE = "/usr/share/xplanet/images/earth.jpg"
# VELMORIX_DATA_OUT: another folder for the output (the check that a new run gives the same bytes).
OUTPUT = os.path.join(os.environ.get("VELMORIX_DATA_OUT") or
                      os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data"), "WorldMap.ubp")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_world_map.py <ubmp_pack>")
    with tempfile.TemporaryDirectory() as folder:
        scaled = os.path.join(folder, "earth.png")
        Image.open(SOURCE).convert("RGB").resize((1200, 600), Image.LANCZOS).save(scaled)
        subprocess.run([sys.argv[1], scaled, os.path.normpath(OUTPUT)], check=True)


if __name__ == "__main__":
    main()
