#!/usr/bin/env python3
"""Least squares in exact rational arithmetic, the reference of the fit
accuracy tests: reads a CSV (first line the names; every value a decimal
number, read exactly), fits the response on an intercept and the named
regressors (a regressor written x^k is the k-th power of x) by the normal
equations solved over the rationals, and prints the estimates, the
residuals, the standard deviations of the estimates (the root of the MSE
times the diagonal of the inverse of X'X), the error and regression sums of
squares, the root MSE and R-square to 17 significant digits.

usage: exact_least_squares.py CSV RESPONSE REGRESSOR...
"""
import sys
from fractions import Fraction
from math import isqrt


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


def solve(a, bs):
    """The solutions of a x = b for each right-hand side b of bs."""
    n = len(a)
    m = [row[:] + [b[i] for b in bs] for i, row in enumerate(a)]
    for c in range(n):
        pivot = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[pivot] = m[pivot], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [[m[i][n + k] / m[i][i] for i in range(n)] for k in range(len(bs))]


def sqrt17(q):
    """The square root of the rational q >= 0, to well beyond 17 digits."""
    scale = 10 ** 40
    return float(Fraction(isqrt(q.numerator * scale * scale // q.denominator), scale))


def main(argv):
    names, rows = read(argv[1])
    y = column(names, rows, argv[2])
    x = [[Fraction(1)] * len(rows)] + [column(names, rows, t) for t in argv[3:]]
    p = len(x)
    xtx = [[sum(a * b for a, b in zip(x[i], x[j])) for j in range(p)] for i in range(p)]
    xty = [sum(a * b for a, b in zip(x[i], y)) for i in range(p)]
    unit = [[Fraction(int(i == k)) for i in range(p)] for k in range(p)]
    beta, *inverse = solve(xtx, [xty] + unit)
    fitted = [sum(beta[j] * x[j][i] for j in range(p)) for i in range(len(rows))]
    resid = [a - b for a, b in zip(y, fitted)]
    sse = sum(r * r for r in resid)
    mean = sum(y) / len(y)
    sst = sum((v - mean) ** 2 for v in y)
    df = len(rows) - p
    mse = sse / df if df > 0 else Fraction(0)
    print("estimates", " ".join("%.17g" % float(b) for b in beta))
    print("residuals", " ".join("%.17g" % float(r) for r in resid))
    print("sds", " ".join("%.17g" % sqrt17(mse * inverse[j][j]) for j in range(p)))
    print("sse %.17g" % float(sse))
    print("ssr %.17g" % float(sst - sse))
    print("rmse %.17g" % sqrt17(mse))
    print("rsquare %.17g" % float(1 - sse / sst))


if __name__ == "__main__":
    main(sys.argv)
