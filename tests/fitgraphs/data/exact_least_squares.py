#!/usr/bin/env python3
"""Least squares in exact rational arithmetic, the reference of the fit
accuracy tests: reads a CSV (first line the names; every value a decimal
number, read exactly), fits the response on an intercept and the named
regressors (a regressor written x^k is the k-th power of x) by the normal
equations solved over the rationals, and prints the estimates, the
residuals, the error sum of squares, the root MSE and R-square to 17
significant digits.

usage: exact_least_squares.py CSV RESPONSE REGRESSOR...
"""
import sys
from fractions import Fraction


def read(path):
    with open(path) as f:
        names = f.readline().strip().split(",")
        rows = [[Fraction(v) for v in line.strip().split(",")] for line in f if line.strip()]
    return names, rows


def column(names, rows, term):
    name, _, power = term.partition("^")
    j = names.index(name)
    k = int(power) if power else 1
    return [r[j] ** k for r in rows]


def solve(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        pivot = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[pivot] = m[pivot], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def main(argv):
    names, rows = read(argv[1])
    y = column(names, rows, argv[2])
    x = [[Fraction(1)] * len(rows)] + [column(names, rows, t) for t in argv[3:]]
    p = len(x)
    xtx = [[sum(a * b for a, b in zip(x[i], x[j])) for j in range(p)] for i in range(p)]
    xty = [sum(a * b for a, b in zip(x[i], y)) for i in range(p)]
    beta = solve(xtx, xty)
    fitted = [sum(beta[j] * x[j][i] for j in range(p)) for i in range(len(rows))]
    resid = [a - b for a, b in zip(y, fitted)]
    sse = sum(r * r for r in resid)
    mean = sum(y) / len(y)
    sst = sum((v - mean) ** 2 for v in y)
    df = len(rows) - p
    print("estimates", " ".join("%.17g" % float(b) for b in beta))
    print("residuals", " ".join("%.17g" % float(r) for r in resid))
    print("sse %.17g" % float(sse))
    print("rmse %.17g" % (float(sse / df) ** 0.5 if df > 0 else 0.0))
    print("rsquare %.17g" % float(1 - sse / sst))


if __name__ == "__main__":
    main(sys.argv)
