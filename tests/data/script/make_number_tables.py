#!/usr/bin/python3
"""Reference tables for the number texts and rounding of the script language.

number_texts.txt: a value (exact repr) and Python's '.10g' text with its exponent written as the
script prints it: "E", a minus sign only for negative exponents, at least three digits.
round_table.txt: a value, a digit count and numpy.round of the value to those digits.
"""
import random
import re

import numpy

random.seed(59)


def script_form(text):
    match = re.fullmatch(r"(-?[0-9.]+)e([+-])([0-9]+)", text)
    if not match:
        return text
    mantissa, sign, digits = match.groups()
    return mantissa + "E" + ("-" if sign == "-" else "") + digits.zfill(3)


values = [0.0, 1.0, -2.5, 1 / 3, 2 / 3, 1e20, 1.5e-5, 0.0001, 0.00009999, 1234567890.0, 12345678901.0,
          9999999999.5, 99999.999995, 1e-300, 1.7976931348623157e308, -1e100, 5e-324, 123.456, 0.1 + 0.2]
for _ in range(60):
    values.append(random.uniform(-1, 1) * 10 ** random.randint(-12, 14))
with open("number_texts.txt", "w") as out:
    for value in values:
        out.write("%r\t%s\n" % (value, script_form(format(value, ".10g"))))

cases = [(0.125, 2), (2.5, 0), (3.5, 0), (-2.5, 0), (1e20, 0), (1e20, 3), (0.5, 0), (1.005, 2), (2.675, 2),
         (-0.125, 2), (123.456789, 9), (0.0, 4)]
for _ in range(40):
    cases.append((round(random.uniform(-1000, 1000), random.randint(1, 6)), random.randint(0, 9)))
with open("round_table.txt", "w") as out:
    for value, digits in cases:
        out.write("%r\t%d\t%r\n" % (value, digits, float(numpy.round(value, digits))))
