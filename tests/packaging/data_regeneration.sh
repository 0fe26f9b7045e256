#!/usr/bin/env bash
# The shipped data files made again by the tools from the Debian packages they come from, where
# those packages are installed, compared byte for byte with the files in the tree. Exit 77 (a
# skip) when no tool's inputs are there.
#   data_regeneration.sh SOURCE_TREE PLATESOLVE_DB_TOOL UBMP_PACK_TOOL
set -euo pipefail
root=$1 platesolve_db=$2 ubmp_pack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ran=0 failed=0

have() { for f in "$@"; do [ -e "$f" ] || return 1; done; }
python_has() { python3 -c "import $1" 2>/dev/null; }
compare() {
    local made=$1 shipped=$2
    if cmp -s "$made" "$shipped"; then
        echo "data_regeneration: $(basename "$shipped") made again, byte for byte the same"
    else
        echo "data_regeneration: $(basename "$shipped") made again differs from $shipped"
        failed=1
    fi
}

if have /usr/share/kstars/OpenNGC.kscat /usr/share/kstars/stars.dat \
        /usr/share/stellarium/skycultures/western/star_names.fab /usr/share/stellarium/stars/default/name.fab \
        /usr/share/astrometry/index-tycho2-07.littleendian.fits && python_has astropy && python_has numpy; then
    mkdir "$work/sky"
    VELMORIX_DATA_OUT=$work/sky python3 "$root/tools/make_sky_data.py" "$platesolve_db" >/dev/null
    for f in velmori6.dat qzdemo2.dat velmori1.dat velmori2.dat PlateSolve.db; do compare "$work/sky/$f" "$root/data/$f"; done
    compare "$work/sky/uStarNames.cpp" "$root/atlas/uStarNames.cpp"
    ran=1
else
    echo "data_regeneration: the sky files need kstars-data, stellarium-data, astrometry-data-tycho2-07, python3-astropy and python3-numpy: not checked"
fi
if have /usr/share/stellarium/nebulae/default/catalog.dat; then
    mkdir "$work/ugc"
    VELMORIX_DATA_OUT=$work/ugc python3 "$root/tools/make_ugc_data.py" >/dev/null
    compare "$work/ugc/UgcPositions.inc" "$root/data/UgcPositions.inc"
    ran=1
else
    echo "data_regeneration: the UGC positions need stellarium-data: not checked"
fi
if have /usr/share/xplanet/images/earth.jpg && python_has PIL; then
    mkdir "$work/map"
    VELMORIX_DATA_OUT=$work/map python3 "$root/tools/make_world_map.py" "$ubmp_pack" >/dev/null
    compare "$work/map/WorldMap.ubp" "$root/data/WorldMap.ubp"
    ran=1
else
    echo "data_regeneration: the world map needs xplanet-images and python3-pil: not checked"
fi
[ "$failed" = 0 ] || exit 1
[ "$ran" = 1 ] || exit 77
