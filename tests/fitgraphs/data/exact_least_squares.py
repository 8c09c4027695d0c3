#!/usr/bin/env python3
"""Least squares in exact rational arithmetic, the reference of the fit
accuracy tests: reads a CSV (first line the names; every value a decimal
number, read exactly), fits the response on an intercept and the named
regressors (a regressor written x^k is the k-th power of x) by the normal
equations solved over the rationals, and prints the estimates, the
residuals, the standard deviations of the estimates (the root of the MSE
times the diagonal of the inverse of X'WX), the error and regression sums of
squares, the root MSE and R-square, and every observation's leverage
h = w x'(X'WX)^-1 x, 1 - h, studentized residual (deleted) and Cook's D,
to 17 significant digits. With --weight W the fit is weighted by the
column W (weighted least squares, as R's lm(weights = W)). With --doubles
every value is first rounded to the nearest double, as a program reading
the CSV holds it (1e8 + 9.913 is then 100000009.91300000250...), so that
the fit is that of the numbers the program fits.

usage: exact_least_squares.py CSV [--doubles] [--weight W] RESPONSE REGRESSOR...
"""
import sys
from fractions import Fraction
from math import isqrt


def read(path, doubles=False):
    value = (lambda v: Fraction(float(v))) if doubles else Fraction
    with open(path) as f:
        names = f.readline().strip().split(",")
        rows = [[value(v) for v in line.strip().split(",")] for line in f if line.strip()]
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


def g17(q):
    """The rational q to 17 significant digits, in any range (a float would
    overflow beyond 1e308 and lose digits below 1e-308)."""
    q = Fraction(q)
    if q == 0:
        return "0"
    sign, q = ("-" if q < 0 else ""), abs(q)
    e = len(str(q.numerator)) - len(str(q.denominator))
    while q >= Fraction(10) ** e:
        e += 1
    while q < Fraction(10) ** (e - 1):
        e -= 1
    digits = round(q / Fraction(10) ** (e - 17))
    if digits >= 10 ** 17:
        digits, e = digits // 10, e + 1
    text = str(digits)
    return "%s%s.%se%+d" % (sign, text[0], text[1:], e - 1)


def sqrt_rational(q):
    """The square root of the rational q >= 0 to about 40 digits, as a rational."""
    if q == 0:
        return Fraction(0)
    k = 40 - (len(str(q.numerator)) - len(str(q.denominator))) // 2
    scale = Fraction(10) ** k
    r = q * scale * scale
    return Fraction(isqrt(r.numerator // r.denominator)) / scale


def main(argv):
    args = argv[2:]
    doubles = args[0] == "--doubles"
    if doubles:
        args = args[1:]
    names, rows = read(argv[1], doubles)
    w = [Fraction(1)] * len(rows)
    if args[0] == "--weight":
        w = column(names, rows, args[1])
        args = args[2:]
    y = column(names, rows, args[0])
    x = [[Fraction(1)] * len(rows)] + [column(names, rows, t) for t in args[1:]]
    p = len(x)
    xtx = [[sum(c * a * b for c, a, b in zip(w, x[i], x[j])) for j in range(p)] for i in range(p)]
    xty = [sum(c * a * b for c, a, b in zip(w, x[i], y)) for i in range(p)]
    unit = [[Fraction(int(i == k)) for i in range(p)] for k in range(p)]
    beta, *inverse = solve(xtx, [xty] + unit)
    fitted = [sum(beta[j] * x[j][i] for j in range(p)) for i in range(len(rows))]
    resid = [a - b for a, b in zip(y, fitted)]
    sse = sum(c * r * r for c, r in zip(w, resid))
    mean = sum(c * v for c, v in zip(w, y)) / sum(w)
    sst = sum(c * (v - mean) ** 2 for c, v in zip(w, y))
    df = len(rows) - p
    mse = sse / df if df > 0 else Fraction(0)
    print("estimates", " ".join(g17(b) for b in beta))
    print("residuals", " ".join(g17(r) for r in resid))
    print("sds", " ".join(g17(sqrt_rational(mse * inverse[j][j])) for j in range(p)))
    print("sse", g17(sse))
    print("ssr", g17(sst - sse))
    print("rmse", g17(sqrt_rational(mse)))
    print("rsquare", g17(1 - sse / sst))
    lev = [w[i] * sum(x[a][i] * inverse[a][b] * x[b][i] for a in range(p) for b in range(p))
           for i in range(len(rows))]
    print("leverage", " ".join(g17(h) for h in lev))
    print("one_minus_leverage", " ".join(g17(1 - h) for h in lev))
    rstudent, cooks = [], []
    for i in range(len(rows)):
        q = 1 - lev[i]
        s2 = (sse - w[i] * resid[i] ** 2 / q) / (df - 1)
        rstudent.append(sqrt_rational(w[i] * resid[i] ** 2 / (s2 * q)) * (1 if resid[i] >= 0 else -1))
        cooks.append(w[i] * resid[i] ** 2 * lev[i] / (p * mse * q * q))
    print("rstudent", " ".join(g17(v) for v in rstudent))
    print("cooksd", " ".join(g17(v) for v in cooks))


if __name__ == "__main__":
    main(sys.argv)
