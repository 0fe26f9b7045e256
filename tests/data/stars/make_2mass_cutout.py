#!/usr/bin/env python3
"""Cuts the 300 x 300 pixels about the centre of the 2MASS J mosaic of the shared test data into
gc_2mass_j_cut.fits: the same BITPIX 16 values, BSCALE, BZERO and WCS (CRPIX moved with the cut).
Plain Python, so it runs wherever the shared data is: python3 make_2mass_cutout.py SOURCE."""
import struct
import sys

SIDE = 300


def cards(data):
    out = []
    for i in range(0, len(data), 80):
        card = data[i:i + 80].decode('ascii')
        out.append(card)
        if card.startswith('END '):
            return out, (i // 2880 + 1) * 2880
    raise ValueError('no END card')


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else '../../../../shared/data/real/gc_2mass_j.fits'
    data = open(source, 'rb').read()
    header, start = cards(data)
    value = {c[:8].strip(): c[10:30].strip() for c in header if c[8:10] == '= '}
    width, height = int(value['NAXIS1']), int(value['NAXIS2'])
    x0, y0 = (width - SIDE) // 2, (height - SIDE) // 2
    kept = []
    for c in header:
        key = c[:8].strip()
        if key == 'NAXIS1' or key == 'NAXIS2':
            c = '%-8s= %20d' % (key, SIDE)
        elif key in ('CRPIX1', 'CRPIX2'):
            shift = x0 if key == 'CRPIX1' else y0
            c = '%-8s= %20.1f' % (key, float(value[key]) - shift)
        elif key in ('COMMENT', 'CDATE') or not key:
            continue
        kept.append(c.ljust(80))
    text = ''.join(kept).encode('ascii')
    text += b' ' * (-len(text) % 2880)
    rows = []
    for y in range(y0, y0 + SIDE):
        offset = start + 2 * (y * width + x0)
        rows.append(data[offset:offset + 2 * SIDE])
    pixels = b''.join(rows)
    pixels += b'\0' * (-len(pixels) % 2880)
    open('gc_2mass_j_cut.fits', 'wb').write(text + pixels)


if __name__ == '__main__':
    main()
