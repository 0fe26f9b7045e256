#!/usr/bin/python3
"""Reference values of the Fourier and convolution tests, from numpy and scipy.

Inputs come from the generator the tests use too (tests/engine/FourierTestData.h):
state = (1664525 * state + 1013904223) mod 2^32, value = state / 2^32.
Outputs are raw little-endian arrays: .f64 doubles, .f32 floats.
Run from this folder with Debian's python3-numpy and python3-scipy: /usr/bin/python3 make_fourier_fixtures.py
"""
import numpy as np
from scipy import ndimage


def lcg(seed, count):
    out = np.empty(count)
    state = seed
    for i in range(count):
        state = (1664525 * state + 1013904223) & 0xFFFFFFFF
        out[i] = state / 2.0**32
    return out


def save(name, values, dtype):
    np.asarray(values, dtype=dtype).astype(dtype).newbyteorder('<').tofile(name)


def plane(seed, width, height, scale=1.0, offset=0.0):
    # Row y, column x; rounded to the float pixels the tests fill.
    return ((lcg(seed, width * height) * scale + offset).astype(np.float32)).astype(np.float64).reshape(height, width)


# Double transform: forward e^+ unscaled = N * ifft, backward e^- = fft.
nc = 256
v = lcg(1, 2 * nc) - 0.5
z = v[0::2] + 1j * v[1::2]
fwd = nc * np.fft.ifft(z)
bwd = np.fft.fft(z)
save('complex_fft.f64', np.concatenate([np.column_stack([fwd.real, fwd.imag]).ravel(),
                                         np.column_stack([bwd.real, bwd.imag]).ravel()]), '<f8')

n = 512
x = lcg(2, n) - 0.5
r = np.conj(np.fft.rfft(x))
packed = np.empty(n)
packed[0] = r[0].real
packed[1] = r[n // 2].real
packed[2::2] = r[1:n // 2].real
packed[3::2] = r[1:n // 2].imag
save('real_fft.f64', packed, '<f8')

# Block transform: twice the 2-D spectrum, rows 2 ky (real) and 2 ky + 1 (imaginary), ky 0..32.
block = plane(3, 64, 64, 1.0, -0.5)
f = 2 * np.fft.fft2(block)
rows = []
for ky in range(33):
    rows.append(f[ky].real)
    rows.append(f[ky].imag)
save('block64.f32', np.array(rows), '<f4')


def swapped(j, w):
    lower, upper = w // 2, (w + 1) // 2
    if j < lower:
        return j + upper
    if j >= upper:
        return j - upper
    return j


# Displayable spectrum: unitary fft2 of the first n rows, row pairs, halves swapped.
for seed, (w, rows_n) in enumerate([(12, 10), (15, 14), (37, 6), (7, 82), (32, 16)], start=4):
    data = plane(seed, w, rows_n, 100.0)
    f = np.fft.fft2(data) / np.sqrt(rows_n * w)
    out = np.zeros((rows_n + 2, w))
    for ky in range(rows_n // 2 + 1):
        for kx in range(w):
            out[2 * ky, swapped(kx, w)] = f[ky, kx].real
            out[2 * ky + 1, swapped(kx, w)] = f[ky, kx].imag
    save('image_fft_%dx%d.f32' % (w, rows_n), out, '<f4')

# Convolution and correlation with mirrored edges, normalised by the kernel sum.
for name, (w, h, size, seed) in {'small': (40, 30, 5, 10), 'large': (88, 86, 85, 12)}.items():
    image = plane(seed, w, h, 100.0)
    kernel = plane(seed + 1, size, size)
    conv = ndimage.convolve(image, kernel, mode='mirror') / kernel.sum()
    corr = ndimage.correlate(image, kernel, mode='mirror') / kernel.sum()
    save('convolve_%s.f32' % name, np.concatenate([conv.ravel(), corr.ravel()]), '<f4')

# 15 x 15 kernel with a tap mask: taps left out weigh nothing, the sum is over all weights.
image = plane(20, 40, 30, 100.0)
kernel = plane(21, 15, 15, 1.0, -0.2)
tap = lcg(22, 225).reshape(15, 15) < 0.7
tap[0, :] = False
save('conv15.f32', ndimage.correlate(image, kernel * tap, mode='mirror') / kernel.sum(), '<f4')

# Averages: squares of 3 and 15, and the circle of 15 (weight 1 inside radius b, b + 1 - d on
# the ring beyond it).
image = plane(30, 40, 30, 100.0)
outs = []
for size in (3, 15):
    outs.append(ndimage.correlate(image, np.ones((size, size)), mode='mirror') / size**2)
b = 7
dy, dx = np.mgrid[-b:b + 1, -b:b + 1]
d = np.hypot(dx, dy)
circle = np.where(d <= b, 1.0, np.where(d <= b + 1, b + 1 - d, 0.0))
outs.append(ndimage.correlate(image, circle, mode='mirror') / circle.sum())
save('average.f32', np.concatenate([o.ravel() for o in outs]), '<f4')
