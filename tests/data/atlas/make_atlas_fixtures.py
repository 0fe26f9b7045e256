#!/usr/bin/python3
"""Makes the reference values of the atlas tests (run from this folder).

Needs Debian's kstars-data (VSOP87B Earth series and the JPL element lists asteroids.dat and
comets.dat in /usr/share/kstars), python3-erfa and python3-ephem.

Writes:
  earth_series.values   the full VSOP87B Earth series (all 2564 terms): jd L B R
  sun_erfa.values       ERFA epv00: unit vector of the geocentric Sun (ICRS): jd x y z
  moon_pyephem.values   pyephem's astrometric Moon: jd(UT) ra dec (degrees, J2000)
  MPCORB.DAT            element lines of minor planets in MPC's columns (with a header)
  CometEls.txt          element lines of comets in MPC's columns
  minor_planets.values  pyephem's astrometric positions for those elements:
                        designation jd(UT) ra dec magnitude delta
  comets.values         the same for the comets
  motion.values         pyephem's apparent motion of the minor planets from positions 10 minutes
                        apart: designation jd(UT) rate("/min) position angle(degrees)
"""
import json
import math
import os

import ephem
import erfa

KSTARS = "/usr/share/kstars"


def vsop_terms():
    series = {}
    for v in "LBR":
        for p in range(6):
            with open(os.path.join(KSTARS, "earth.%s%d.vsop" % (v, p))) as f:
                series[v, p] = [tuple(map(float, line.split())) for line in f if len(line.split()) == 3]
    return series


def write_earth(series):
    total = sum(len(t) for t in series.values())
    assert total == 2564, total
    with open("earth_series.values", "w") as out, open("sun_erfa.values", "w") as sun:
        out.write("# jd L B R: VSOP87B Earth, all %d terms of kstars-data's earth.*.vsop\n" % total)
        sun.write("# jd x y z: unit vector of the geocentric Sun, ERFA epv00 (BCRS, ICRS axes)\n")
        for k in range(81):
            jd = 2415020.5 + k * 913.1 + 0.37
            t = (jd - 2451545.0) / 365250.0
            values = []
            for v in "LBR":
                total = 0.0
                for p in range(6):
                    total += sum(a * math.cos(b + c * t) for a, b, c in series[v, p]) * t ** p
                values.append(total)
            out.write("%.6f %.15f %.15e %.15f\n" % (jd, values[0], values[1], values[2]))
            pvh, _ = erfa.epv00(jd, 0.0)
            x, y, z = (-pvh[0][i] for i in range(3))
            n = math.sqrt(x * x + y * y + z * z)
            sun.write("%.6f %.15f %.15f %.15f\n" % (jd, x / n, y / n, z / n))


def dublin(jd):
    return ephem.Date(jd - 2415020.0)


def write_moon():
    with open("moon_pyephem.values", "w") as out:
        out.write("# jd(UT) ra dec: pyephem %s astrometric geocentric Moon, J2000, degrees\n" % ephem.__version__)
        for k in range(73):
            jd = 2451545.0 + k * 152.37 + 0.113
            moon = ephem.Moon(dublin(jd))
            out.write("%.6f %.9f %.9f\n" % (jd, math.degrees(moon.a_ra), math.degrees(moon.a_dec)))


def load(name):
    with open(os.path.join(KSTARS, name)) as f:
        data = json.load(f)
    return [dict(zip(data["fields"], row)) for row in data["data"]]


PACK = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def packed_epoch(jd):
    y, m, d = ephem.Date(jd - 2415020.0).triple()
    return PACK[int(y) // 100] + "%02d" % (int(y) % 100) + PACK[m] + PACK[int(round(d))]


def packed_number(n):
    return "%05d" % n if n < 100000 else PACK[n // 10000] + "%04d" % (n % 10000)


def packed_provisional(text):
    year, rest = text.split()
    number = int(rest[2:] or 0)
    cycle = "%02d" % number if number < 100 else PACK[number // 10] + str(number % 10)
    return PACK[int(year) // 100] + year[2:] + rest[0] + cycle + rest[1]


# Minor planets: a few of every kind, away from the Earth at the dates below. Comets: perihelia
# beyond 0.5 AU, eccentricities outside 0.9999..1.0001, hyperbolic ones near perihelion.
MINOR_PLANETS = ["1 Ceres", "2 Pallas", "4 Vesta", "10 Hygiea", "16 Psyche", "433 Eros", "624 Hektor",
                 "105808", "(1993 RP)", "(1988 RH9)", "944 Hidalgo", "2060 Chiron"]
DATES = [2459580.5, 2459800.25, 2460000.75, 2460310.5]


def select_minor_planets():
    rows = load("asteroids.dat")
    chosen = []
    for wanted in MINOR_PLANETS:
        for row in rows:
            name = row["full_name"].strip()
            if name.startswith(wanted + " ") or name == wanted:
                chosen.append(row)
                break
        else:
            raise SystemExit("not found: " + wanted)
    return chosen


def mpcorb_line(row):
    full = row["full_name"].strip()
    if full.startswith("("):
        provisional = full.strip("()")
        designation, readable = packed_provisional(provisional), provisional
        name = ""
    else:
        number = int(full.split()[0])
        name = full.split()[1] if not full.split()[1].startswith("(") else ""
        designation = packed_number(number)
        readable = ("(%d)" % number).rjust(8) + " " + name
    h = float(row["H"])
    g = float(row["G"]) if row["G"] else 0.15
    jd = float(row["epoch_mjd"]) + 2400000.5
    a, e = float(row["a"]), float(row["e"])
    n = 0.9856076686 / a ** 1.5
    line = "%-7s %5.2f %5.2f %5s %9.5f  %9.5f  %9.5f  %9.5f  %9.7f %11.8f %11.7f" % (
        designation, h, g, packed_epoch(jd), float(row["ma"]) % 360, float(row["w"]), float(row["om"]),
        float(row["i"]), e, n, a)
    line = line.ljust(104) + " 0 MPO000000  1234  10 1990-2022 0.50 M-v 38h MPCLINUX   0000"
    line = line.ljust(166) + readable.ljust(28) + " 20220801"
    return line


def parse_mpcorb(line):
    """The elements as the line holds them, as the reader reads them."""
    return dict(h=float(line[8:13]), g=float(line[14:19]), ma=float(line[26:35]), w=float(line[37:46]),
                om=float(line[48:57]), i=float(line[59:68]), e=float(line[70:79]), a=float(line[92:103]))


def write_minor_planets():
    rows = select_minor_planets()
    lines = [mpcorb_line(row) for row in rows]
    with open("MPCORB.DAT", "w") as f:
        f.write("MINOR PLANET CENTER ORBIT DATABASE (MPCORB)\n\n")
        f.write("Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e            n           a"
                "        Reference #Obs #Opp    Arc    rms  Perts   Computer\n")
        f.write("-" * 202 + "\n")
        for line in lines:
            f.write(line + "\n")
    motion = open("motion.values", "w")
    motion.write("# designation jd(UT) rate position-angle: pyephem %s, astrometric positions at jd and"
                 " jd + 10 minutes\n" % ephem.__version__)
    with open("minor_planets.values", "w") as out:
        out.write("# designation jd(UT) ra dec magnitude delta: pyephem %s astrometric positions (J2000,"
                  " degrees) for the elements of MPCORB.DAT\n" % ephem.__version__)
        for row, line in zip(rows, lines):
            el = parse_mpcorb(line)
            body = ephem.EllipticalBody()
            body._inc, body._Om, body._om = el["i"], el["om"], el["w"]
            body._a, body._e, body._M = el["a"], el["e"], el["ma"]
            body._epoch_M = dublin(float(row["epoch_mjd"]) + 2400000.5)
            body._epoch = ephem.Date("2000/1/1.5")
            body._H, body._G = el["h"], el["g"]
            for jd in DATES:
                body.compute(dublin(jd))
                if body.earth_distance < 0.2:
                    raise SystemExit("too near the Earth: " + line[:7])
                out.write("%s %.6f %.9f %.9f %.3f %.6f\n" % (
                    line[:7].strip(), jd, math.degrees(body.a_ra), math.degrees(body.a_dec), body.mag,
                    body.earth_distance))
            jd = DATES[0]
            body.compute(dublin(jd))
            ra0, dec0 = float(body.a_ra), float(body.a_dec)
            body.compute(dublin(jd + 10 / 1440.0))
            ra1, dec1 = float(body.a_ra), float(body.a_dec)
            rate = math.degrees(float(ephem.separation((ra0, dec0), (ra1, dec1)))) * 3600 / 10
            angle = math.degrees(math.atan2(math.sin(ra1 - ra0) * math.cos(dec1),
                                            math.cos(dec0) * math.sin(dec1) - math.sin(dec0) * math.cos(dec1) * math.cos(ra1 - ra0)))
            motion.write("%s %.6f %.6f %.4f\n" % (line[:7].strip(), jd, rate, angle % 360))
    motion.close()


COMETS = ["1P/Halley", "29P/", "C/2020 Y3", "C/2021 A7", "C/2021 T2", "C/2021 O1", "C/2021 E3",
          "P/2021 C2", "C/2021 C5"]


def comet_line(row):
    full = row["full_name"].strip()
    tp = float(row["tp"])
    y, m, d = ephem.Date(tp - 2415020.0).triple()
    head = full.split()[0]
    if head[0].isdigit():
        number = int(head.split("P/")[0].rstrip("PDCXI"))
        designation = "%04d%s" % (number, head[len(str(number))]) + " " * 7
    else:
        kind, provisional = full[0], " ".join(full[2:].split()[:2])
        designation = "    " + kind + packed_provisional(provisional)[:4] + "%02d" % int(provisional.split()[1][1:]) + "0"
    g = float(row["M1"]) if row["M1"] else 10.0
    line = "%-12s  %4d %02d %7.4f %9.6f  %8.6f  %8.4f  %8.4f  %8.4f  20220101  %4.1f %4.1f  %s" % (
        designation, y, m, d, float(row["q"]), float(row["e"]), float(row["w"]), float(row["om"]),
        float(row["i"]), g, 4.0, full)
    return line


def parse_comet(line):
    return dict(y=int(line[14:18]), m=int(line[19:21]), d=float(line[22:29]), q=float(line[30:39]),
                e=float(line[41:49]), w=float(line[51:59]), om=float(line[61:69]), i=float(line[71:79]),
                g=float(line[91:95]), k=float(line[96:100]))


def write_comets():
    rows = load("comets.dat")
    chosen = []
    for wanted in COMETS:
        for row in rows:
            if row["full_name"].strip().startswith(wanted):
                chosen.append(row)
                break
        else:
            raise SystemExit("not found: " + wanted)
    lines = [comet_line(row) for row in chosen]
    with open("CometEls.txt", "w") as f:
        for line in lines:
            f.write(line + "\n")
    with open("comets.values", "w") as out:
        out.write("# designation jd(UT) ra dec magnitude delta: pyephem %s astrometric positions (J2000,"
                  " degrees) for the elements of CometEls.txt\n" % ephem.__version__)
        for row, line in zip(chosen, lines):
            el = parse_comet(line)
            tp = ephem.Date("%d/%d/%.4f" % (el["y"], el["m"], el["d"]))
            if el["e"] < 1:
                body = ephem.EllipticalBody()
                body._a, body._e, body._M, body._epoch_M = el["q"] / (1 - el["e"]), el["e"], 0.0, tp
            else:
                body = ephem.HyperbolicBody()
                body._q, body._e, body._epoch_p = el["q"], el["e"], tp
            body._inc, body._Om, body._om = el["i"], el["om"], el["w"]
            body._epoch = ephem.Date("2000/1/1.5")
            body._g, body._k = el["g"], el["k"]
            tp_jd = float(tp) + 2415020.0
            key = line[:12].strip().lstrip("0")
            for offset in (-120.0, -30.5, 0.25, 45.0, 150.0):
                jd = tp_jd + offset
                body.compute(dublin(jd))
                if body.earth_distance < 0.2:
                    continue
                out.write("%s %.6f %.9f %.9f %.3f %.6f\n" % (
                    key, jd, math.degrees(body.a_ra), math.degrees(body.a_dec), body.mag, body.earth_distance))


if __name__ == "__main__":
    write_earth(vsop_terms())
    write_moon()
    write_minor_planets()
    write_comets()
