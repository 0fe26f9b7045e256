#!/usr/bin/python3
"""Makes the atlas' built-in catalogues in data/ and the star-name table atlas/uStarNames.cpp.
Run by hand from the source tree after building tools/platesolve_db:

    tools/make_sky_data.py [build/tools/platesolve_db]

With VELMORIX_DATA_OUT set, every file is written into that folder instead.

Needs Debian's kstars-data, stellarium-data, astrometry-data-tycho2-07, python3-astropy and numpy.
The output is the same on every run. data/README.md names the sources and their licences.
"""
import math
import os
import re
import sqlite3
import struct
import subprocess
import sys
import tempfile

import numpy as np
from astropy.io import fits

OPENNGC = "/usr/share/kstars/OpenNGC.kscat"
KSTARS_STARS = "/usr/share/kstars/stars.dat"
STAR_NAMES = "/usr/share/stellarium/skycultures/western/star_names.fab"
BAYER_NAMES = "/usr/share/stellarium/stars/default/name.fab"
TYCHO2 = "/usr/share/astrometry/index-tycho2-07.littleendian.fits"

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# VELMORIX_DATA_OUT writes every output into one other folder (the check that a new run gives the
# same bytes); by default the files go where the source tree keeps them.
OUT = os.environ.get("VELMORIX_DATA_OUT")
DATA = OUT or os.path.join(ROOT, "data")

NGC_COUNT, IC_COUNT = 7840, 5386
BRIGHT_COUNT, BRIGHT_SPLIT = 173215, 99797
# The record that the provider serves at -1.46 when its stored magnitude is below 1.
SIRIUS_STORED_RA = 10128696
# Deep-sky sizes: diameters in units of 0.09/pi arcminutes, so that size * height / 4000 / field
# is the semi-axis in chart pixels at the atlas' scale of 60 / field * height pixels per radian.
SIZE_UNITS_PER_ARCMIN = 100 * math.pi / 9

# KStars object types to the atlas' kinds: galaxies 0, globular 1, planetary 2, open clusters 3,
# nebulae and remnants 4; everything else (stars, asterisms, duplicates, unknown) 5.
KINDS = {8: 0, 14: 0, 4: 1, 6: 2, 3: 3, 5: 4, 7: 4, 15: 4}

GREEK = {"α": "alp", "β": "bet", "γ": "gam", "δ": "del", "ε": "eps", "ζ": "zet", "η": "eta", "θ": "the",
         "ι": "iot", "κ": "kap", "λ": "lam", "μ": "mu", "ν": "nu", "ξ": "xi", "ο": "omi", "π": "pi",
         "ρ": "rho", "σ": "sig", "τ": "tau", "υ": "ups", "φ": "phi", "χ": "chi", "ψ": "psi", "ω": "ome"}

# Names the western star names lack or give without a Greek letter, and the second entries of the three double names, as the
# designation of stars.dat. Those marked "?" follow no published list found here.
HAND_NAMES = {
    "al sumut": "eta Crv",  # ?
    "alherem": "iot Cap",  # ?
    "alkurhah": "xi Cep", "alsciaukat": "31  Lyn", "men": "alp Lup", "praecipua": "46  LMi", "sceptrum": "53  Eri",
    "alula aus.": "xi UMa", "alula bor.": "nu UMa", "asellus aus.": "del Cnc",
    "baham": "the Peg", "deltotum": "bet Tri",
    "elvashak": "eps Del",  # ?
    "gianfar": "lam Dra", "gorgonea": "rho Per", "gruid": "bet Gru", "hoedus i-ii": "eta Aur",
    "hydrus head": "alp Hyi", "kaus aus.": "eps Sgr", "kaus bor.": "lam Sgr", "kaus merid.": "del Sgr",
    "marfic": "lam Oph", "minkir al asad": "kap Leo", "mufrid": "eta Boo", "ras elased aus.": "eps Leo",
    "ras elased bor.": "mu Leo", "rigel kent": "alp1Cen", "rukh": "del Cyg", "sharatan": "bet Ari",
    "simmah": "gam Psc",  # ?
    "tania aus.": "mu UMa", "tania bor.": "lam UMa", "tejat post.": "mu Gem", "the persian": "alp Ind",
    "tien kuan": "zet Tau", "torcularis sept.": "omi Psc", "vendemiatrix": "eps Vir",
    "vernalis": "the Psc",  # ?
    "yed post.": "eps Oph", "zubenelakrab": "gam Lib", "zubenelschemali": "bet Lib",
}
SECOND_ENTRIES = {"algenib": "alp Per", "gienah": "eps Cyg", "tureis": "rho Pup"}

STAR_NAME_LIST = """acamar, achernar, achird, acrux, acubens, adhafera, adhara, agena, ain, al anz, al dhanab,
al rischa, al sumut, aladfar, albaldah, albali, albireo, alchiba, alcor, alcyone, aldebaran, alderamin, aldhibah,
alfirk, algedi, algenib, algenib, algieba, algol, algorab, alhena, alherem, alioth, alkaid, alkalurops, alkes,
alkurhah, almach, alnair, alnasl, alnilam, alnitak, alniyat, alphard, alphecca, alpherg, alrai, alsciaukat,
alshain, altair, altarf, aludra, alula aus., alula bor., alzirr, ancha, ankaa, anser, antares, arcturus, arkab,
arneb, ascella, asellus aus., asmidiske, asterion, atik, atria, auva, avior, azha, baham, baten kaitos, beid,
bellatrix, betelgeuse, botein, brachium, canopus, capella, caph, castor, cebalrai, chertan, cor caroli, cursa,
dabih, dalim, deltotum, deneb algedi, deneb algenubi, deneb dulfim, deneb el okab, deneb kaitos, deneb, denebola,
dschubba, dubhe, edasich, elnath, eltanin, elvashak, enif, fomalhaut, furud, gacrux, gemma, gianfar, gienah,
gienah, girtab, gomeisa, gorgonea, graffias, gruid, haedus, hamal, hassaleh, hatysa, heze, hoedus i-ii, homam,
hyadum i, hyadum ii, hydrus head, izar, jabbah, kaffaljidhma, kaus aus., kaus bor., kaus merid., kitalpha,
kochab, koo she, kornephoros, kraz, ksora, lesath, maasym, marfak, marfic, markab, matar, mebsuta, megrez,
meissa, mekbuda, men, menkalinan, menkar, menkent, menkib, merak, miaplacidus, mimosa, minchir, minkar,
minkir al asad, mintaka, mira, mirach, miram, mirzam, mizar, mothallah, mufrid, muliphein, muscida, naos,
nashira, nekkar, nihal, nodus i, nodus ii, nunki, nusakan, peacock, phad, phakt, pherkad, polaris, pollux,
porrima, praecipua, procyon, propus, rana, ras algethi, ras alhague, ras elased aus., ras elased bor., rastaban,
regor, regulus, rigel kent, rigel, rijl al awwa, rotanev, rukbat, rukh, sabik, sadalachbia, sadalmelik,
sadalsuud, sadr, saiph, sargas, sarin, sceptrum, scheat, seginus, sham, sharatan, shaula, shedar, sheliak,
simmah, sirius, sirrah, skat, spica, sualocin, subra, suhail, sulafat, syrma, tabit, talitha, tania aus.,
tania bor., tarazed, tejat post., tejat prior, the persian, theemim, thuban, tien kuan, torcularis sept.,
tureis, tureis, tyl, unukalhai, vega, vendemiatrix, vernalis, wasat, wei, wezen, wezn, yed post., yed prior,
zaniah, zaurak, zavijava, zosma, zubenelakrab, zubenelgenubi, zubenelschemali"""


def deep_sky_file():
    """The NGC/IC records: 13226 of 16 bytes, NGC 1..7840 then IC 1..5386."""
    db = sqlite3.connect(OPENNGC)
    rows = db.execute("select catalog_identifier, type, ra, dec, magnitude, major_axis, minor_axis, "
                      "position_angle from cat order by catalog_identifier, rowid").fetchall()
    chosen = {}
    for ident, kind, ra, dec, mag, major, minor, angle in rows:
        m = re.fullmatch(r"(NGC|IC)(\d{4})([A-Z]?)", ident or "")
        if not m:
            continue
        key = (m.group(1), int(m.group(2)))
        # A number listed only as components takes its first one (317A before 317B).
        rank = m.group(3)
        if key not in chosen or rank < chosen[key][0]:
            chosen[key] = (rank, kind, ra, dec, mag, major, minor, angle)
    out = bytearray(16 * (NGC_COUNT + IC_COUNT))
    for (cat, number), (_, kind, ra, dec, mag, major, minor, angle) in chosen.items():
        limit = NGC_COUNT if cat == "NGC" else IC_COUNT
        if not 1 <= number <= limit:
            continue
        record = number - 1 if cat == "NGC" else NGC_COUNT + number - 1
        size1 = size2 = 0
        if major:
            size1 = min(65535, round(major * SIZE_UNITS_PER_ARCMIN))
            size2 = min(65535, round((minor or major) * SIZE_UNITS_PER_ARCMIN))
        half_angle = round((angle or 0) % 180 / 2) % 90
        nibble = 0 if mag is None else max(1, min(15, round(mag)))
        type_nibble = KINDS.get(kind, 5)
        struct.pack_into("<iiHHHBB", out, 16 * record, round(ra * 1e6), round(dec * 1e6), size1, size2, 0,
                         half_angle, nibble | type_nibble << 4)
    return bytes(out)


def sexagesimal(text):
    sign = -1 if text[0] == "-" else 1
    text = text.lstrip("+-")
    return sign * (int(text[0:2]) + int(text[2:4]) / 60 + float(text[4:]) / 3600)


def designation_key(text):
    """"nu UMa", "nu  UMa" and "alp1Cen" to the form of stars.dat: letters in three columns, the
    component digit or a blank, the constellation."""
    m = re.fullmatch(r"([a-z]+)(\d?)\s*([A-Za-z]{3})", text.strip())
    return "%-3s%s%s" % (m.group(1), m.group(2) or " ", m.group(3)) if m else text.strip()


def component_keys(key):
    if not key:
        return []
    key = designation_key(key)
    return [key] + [key[:3] + c + key[4:] for c in " 123" if c != key[3]]


def kstars_stars():
    """stars.dat: designation -> (RA, Dec in degrees, magnitude), and all rows in file order."""
    line_re = re.compile(r"^(\d{6}\.\d\d) ([+-]\d{6}\.\d) [+-]\d{6}\.\d[+-]\d{6}\.\d\d{5}\.\d\s*([+-]?\d+\.\d\d)")
    stars, rows = {}, []
    with open(KSTARS_STARS, encoding="utf-8") as f:
        for line in f:
            m = line_re.match(line)
            if not m:
                continue
            star = (sexagesimal(m.group(1)) * 15, sexagesimal(m.group(2)), float(m.group(3)))
            rows.append(star)
            parts = line.rstrip("\n").split(",")
            if len(parts) > 1 and parts[1].strip():
                stars.setdefault(designation_key(parts[1]), star)
    return stars, rows


def tycho_stars():
    """RA, Dec (degrees) and VT magnitude of the Tycho-2 stars of the astrometry index."""
    with fits.open(TYCHO2) as hdus:
        # The tables have no names; each is known by its one column.
        column = {hdu.columns.names[0]: hdu.data for hdu in hdus[1:] if hdu.columns.names}
        scaling = np.frombuffer(column["kdtree_range_stars"].tobytes(), "<f8")
        codes = np.frombuffer(column["kdtree_data_stars"].tobytes(), "<u4").reshape(-1, 3)
        mag = np.asarray(column["MAG_VT"]["MAG_VT"], dtype=np.float32)
    xyz = scaling[0:3] + codes.astype(np.float64) / scaling[6]
    ra = np.degrees(np.arctan2(xyz[:, 1], xyz[:, 0])) % 360
    dec = np.degrees(np.arcsin(np.clip(xyz[:, 2] / np.linalg.norm(xyz, axis=1), -1, 1)))
    return ra, dec, np.round(mag.astype(np.float64), 3)


def missing_bright_stars(kstars_rows, ra, dec, mag):
    """The bright stars.dat stars without a Tycho-2 star of similar brightness within 1'."""
    bright = mag < 5
    tra, tdec, tmag = np.radians(ra[bright]), np.radians(dec[bright]), mag[bright]
    extra = []
    for sra, sdec, smag in kstars_rows:
        if smag > 3.5:
            continue
        a, d = math.radians(sra), math.radians(sdec)
        cos_sep = np.sin(tdec) * math.sin(d) + np.cos(tdec) * math.cos(d) * np.cos(tra - a)
        near = (cos_sep > math.cos(math.radians(1 / 60))) & (tmag < smag + 1)
        if not near.any():
            extra.append((sra, sdec, smag))
    return extra


def bright_star_records(ra, dec, mag, extra):
    order = np.argsort(mag, kind="stable")[: BRIGHT_COUNT - len(extra)]
    stars = [(float(ra[i]), float(dec[i]), float(mag[i])) for i in order] + extra
    records = []
    for sra, sdec, smag in stars:
        stored_ra = round(sra * 1e5) % 36000000
        if abs(smag + 1.46) < 0.03 and abs(sra - 101.287) < 0.01:
            stored_ra = SIRIUS_STORED_RA
        stored_dec = round((sdec + 90) * 1e5)
        stored_mag = max(0, min(2047, round(smag * 100)))
        records.append((stored_ra, stored_dec, stored_mag))
    records.sort()
    sirius = [r for r in records if r[0] == SIRIUS_STORED_RA]
    assert len(sirius) == 1 and sirius[0][2] == 0, sirius
    return records, stars


def pack_stars(records):
    return b"".join(struct.pack("<III", r, d, m) for r, d, m in records)


def star_name_table(kstars_by_name):
    names = [n.strip() for n in STAR_NAME_LIST.replace("\n", " ").split(",")]
    assert len(names) == 258, len(names)
    hip_of = {}
    with open(STAR_NAMES, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*(\d+)\|_\("([^"]+)"\)', line)
            if m:
                hip_of.setdefault(m.group(2).lower(), int(m.group(1)))
    bayer_of = {}
    with open(BAYER_NAMES, encoding="utf-8") as f:
        for line in f:
            parts = line.strip().split("|")
            if len(parts) == 2 and parts[0].isdigit():
                bayer_of.setdefault(int(parts[0]), parts[1])

    def designation(bayer):
        m = re.fullmatch(r"([^\W\d_])(\d?)_(\w+)", bayer)
        if not m or m.group(1) not in GREEK:
            return None
        return "%s%s %s" % (GREEK[m.group(1)], m.group(2), m.group(3))

    table, seen = [], set()
    for name in names:
        if name in seen and name in SECOND_ENTRIES:
            key = SECOND_ENTRIES[name]
        elif name in HAND_NAMES:
            key = HAND_NAMES[name]
        else:
            key = designation(bayer_of.get(hip_of.get(name), ""))
        seen.add(name)
        # stars.dat numbers the components of some pairs only (the2Eri, alp1Cen).
        key = next((k for k in component_keys(key) if k in kstars_by_name), key)
        if key not in kstars_by_name:
            raise SystemExit("no position for star name %r (%r)" % (name, key))
        sra, sdec, _ = kstars_by_name[key]
        table.append((name, sra / 15, sdec))
    return table


def write_star_names(table):
    path = os.path.join(OUT or os.path.join(ROOT, "atlas"), "uStarNames.cpp")
    with open(path, "w", encoding="ascii") as out:
        out.write("// Generated by tools/make_sky_data.py from stellarium-data's western star names and\n")
        out.write("// kstars-data's stars.dat (J2000 positions). Do not edit by hand.\n")
        out.write('#include "uStarNames.h"\n\n')
        out.write("const TStarName StarNames[] = {\n")
        for name, hours, dec in table:
            out.write('    {"%s", %.6ff, %.5ff},\n' % (name, hours, dec))
        out.write("};\n")
        out.write("const int StarNameCount = %d;\n" % len(table))


def platesolve_db(tool, stars):
    with tempfile.TemporaryDirectory() as folder:
        listing = os.path.join(folder, "stars.txt")
        with open(listing, "w") as out:
            for sra, sdec, smag in stars:
                out.write("%.6f %.6f %.2f\n" % (sra, sdec, smag))
        subprocess.run([tool, listing, os.path.join(DATA, "PlateSolve.db")], check=True)


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "platesolve_db")
    os.makedirs(DATA, exist_ok=True)
    deep = deep_sky_file()
    for name in ("velmori6.dat", "qzdemo2.dat"):
        with open(os.path.join(DATA, name), "wb") as out:
            out.write(deep)
    kstars_by_name, kstars_rows = kstars_stars()
    ra, dec, mag = tycho_stars()
    extra = missing_bright_stars(kstars_rows, ra, dec, mag)
    records, stars = bright_star_records(ra, dec, mag, extra)
    packed = pack_stars(records)
    with open(os.path.join(DATA, "velmori1.dat"), "wb") as out:
        out.write(packed[: 12 * BRIGHT_SPLIT])
    with open(os.path.join(DATA, "velmori2.dat"), "wb") as out:
        out.write(packed[12 * BRIGHT_SPLIT:])
    write_star_names(star_name_table(kstars_by_name))
    # Plate solving needs the faint stars too: a 30' field holds few stars brighter than 10.
    plate_stars = [(float(a), float(d), float(v)) for a, d, v in zip(ra, dec, mag)] + extra
    platesolve_db(tool, sorted(plate_stars))
    print("deep-sky records with data: %d; bright stars: %d Tycho-2 + %d Hipparcos (faintest %.2f); "
          "plate solving: %d stars" % (sum(1 for i in range(0, len(deep), 16) if deep[i:i + 8] != bytes(8)),
                                        len(stars) - len(extra), len(extra), max(s[2] for s in stars),
                                        len(plate_stars)))


if __name__ == "__main__":
    main()
