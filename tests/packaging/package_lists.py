#!/usr/bin/python3
"""The package lists of scripts/install-deps against debian/control: the program's build list is
the Build-Depends without the <!nocheck> ones, the tests' list is within the <!nocheck> ones and,
with the program's run list, holds all of them; what the package Depends on or Recommends is in the
program's lists."""
import re
import subprocess
import sys

root = sys.argv[1]


def listed(kind):
    out = subprocess.run([root + "/scripts/install-deps", "--list", kind], check=True,
                         capture_output=True, text=True).stdout
    return set(out.split())


def field(stanza, name):
    match = re.search(r"^%s:(.*?)(?=^\S|\Z)" % name, stanza, re.M | re.S)
    return [] if match is None else [p.strip() for p in match.group(1).split(",") if p.strip()]


stanzas = open(root + "/debian/control").read().split("\n\n")
source = stanzas[0]
binary = next(s for s in stanzas if re.search(r"^Package: velmorix$", s, re.M))
build, nocheck = set(), set()
for entry in field(source, "Build-Depends"):
    name = entry.split()[0]
    if name.startswith("debhelper-compat"):
        continue
    (nocheck if "<!nocheck>" in entry else build).add(name)
# The first of each alternative, without versions and substitution variables.
runtime = {e.split("|")[0].split()[0] for e in field(binary, "Depends") + field(binary, "Recommends")
           if not e.startswith("${")} - {"velmorix-data"}

faults = []
program_build, program_run, tests = listed("program-build"), listed("program-run"), listed("tests")
# build-essential is implied by every Debian build.
if program_build - {"build-essential"} != build:
    faults.append("the program's build list and the Build-Depends differ: only in install-deps %s, "
                  "only in debian/control %s" % (sorted(program_build - build - {"build-essential"}),
                                                 sorted(build - program_build)))
if tests - nocheck:
    faults.append("in the tests' list but not <!nocheck> in debian/control: %s" % sorted(tests - nocheck))
if nocheck - tests - program_run:
    faults.append("<!nocheck> in debian/control but in no list of install-deps: %s"
                  % sorted(nocheck - tests - program_run))
if runtime - program_run - program_build:
    faults.append("the package needs %s, which the program's lists lack" % sorted(runtime - program_run - program_build))
for fault in faults:
    print("package_lists: " + fault)
sys.exit(1 if faults else 0)
