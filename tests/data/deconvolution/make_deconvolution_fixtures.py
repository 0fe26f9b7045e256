#!/usr/bin/python3
"""Writes the deconvolution fixtures: a star field blurred by a Gaussian PSF and five iterations of
each iterative method on it, computed in double precision.

The PSF is a 15 x 15 Gaussian of sigma 1.6 px whose centre sits (0.5, 0.25) px off the middle cell,
so that it differs from its 180-degree turn. Every convolution is a correlation (scipy.ndimage.correlate)
with the kernel divided by its sum and mirrored borders (d c b | a b c d | c b a).

Files, raw little-endian, row 0 (the bottom row) first:
  kernel.f32    the 225 kernel values, row 0 first
  observed.f32  the blurred field, WIDTH x HEIGHT float32
  maximum_entropy.f64, richardson_lucy.f64, van_cittert.f64
                the estimate after ITERATIONS iterations, float64, only the pixels at least MARGIN
                from every edge (columns MARGIN .. WIDTH-1-MARGIN, rows MARGIN .. HEIGHT-1-MARGIN)
"""
import numpy as np
from scipy import ndimage

WIDTH, HEIGHT = 200, 190
ITERATIONS = 5
MARGIN = 70
SIGMA_PSF = 1.6
SIGMA_STAR = 1.0
BACKGROUND = 100.0

k = np.arange(15) - 7
dx = k[np.newaxis, :] - 0.5
dy = k[:, np.newaxis] - 0.25
kernel = np.exp(-(dx * dx + dy * dy) / (2 * SIGMA_PSF ** 2)).astype(np.float32)
psf = kernel.astype(np.float64)
psf /= psf.sum()
turned = psf[::-1, ::-1]

rng = np.random.default_rng(47)
stars = [(100.3, 95.6, 20000.0), (86.0, 80.4, 8000.0), (118.7, 104.2, 12000.0)]
for _ in range(40):
    stars.append((rng.uniform(10, WIDTH - 10), rng.uniform(10, HEIGHT - 10), rng.uniform(500, 30000)))
y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
truth = np.full((HEIGHT, WIDTH), BACKGROUND)
for sx, sy, flux in stars:
    truth += flux / (2 * np.pi * SIGMA_STAR ** 2) * np.exp(-((x - sx) ** 2 + (y - sy) ** 2) / (2 * SIGMA_STAR ** 2))


def correlate(plane, weights):
    return ndimage.correlate(plane, weights, mode="mirror")


observed = (correlate(truth, psf) + rng.normal(0, 1.0, truth.shape)).astype(np.float32)
o = observed.astype(np.float64)


def richardson_lucy():
    e = o.copy()
    m = o.mean()
    for _ in range(ITERATIONS):
        b = correlate(e, psf)
        b = np.where(b > 1e-6, m * o / np.where(b > 1e-6, b, 1), b)
        c = correlate(b, turned)
        e = np.clip(e * c / m, -1e25, 1e25)
    return e


def van_cittert():
    e = o.copy()
    for _ in range(ITERATIONS):
        b = correlate(e, psf)
        e = (e + o) - b
    return e


def maximum_entropy():
    s = o.sum()
    logs = np.zeros_like(o)
    e = np.full_like(o, 1 / s)
    for _ in range(ITERATIONS):
        b = correlate(e, psf)
        logs += np.log(np.maximum(1e-9, o / np.maximum(1e-9, b)))
        e = np.exp(np.minimum(correlate(logs, turned), 40))
        e *= s / e.sum()
    return np.maximum(e, 0)


kernel.tofile("kernel.f32")
observed.tofile("observed.f32")
for name, method in (("maximum_entropy", maximum_entropy), ("richardson_lucy", richardson_lucy),
                     ("van_cittert", van_cittert)):
    method()[MARGIN:HEIGHT - MARGIN, MARGIN:WIDTH - MARGIN].astype("<f8").tofile(name + ".f64")
