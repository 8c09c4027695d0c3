#!/usr/bin/env python3
"""Writes the coefficients of the uniform asymptotic expansion of the
regularised incomplete gamma function (N. M. Temme, "The asymptotic
expansion of the incomplete gamma functions", SIAM J. Math. Anal. 10, 1979;
NIST DLMF 8.12):

  Q(a, x) = erfc(eta sqrt(a/2))/2 + R,  P(a, x) = erfc(-eta sqrt(a/2))/2 - R,
  R = e^(-a eta^2/2)/sqrt(2 pi a) sum_k c_k(eta) a^-k,
  eta^2/2 = mu - ln(1 + mu), mu = x/a - 1, eta of the sign of mu,
  c_0 = 1/mu - 1/eta,  c_k = c_(k-1)'(eta)/eta + (-1)^k g_k/mu,

with g_k the coefficients of Stirling's series Gamma(a) ~ sqrt(2 pi/a)
(a/e)^a sum g_k a^-k. Each c_k is written as its Taylor series in eta,
found in exact rational arithmetic.

usage: temme_coefficients.py [K N] [--inversion]
  (K + 1 functions, N + 1 coefficients of c_0; with --inversion also the
  coefficients of the asymptotic inversion and of mu as a series in eta)
The C++ table goes to stdout (src/probability/gamma_temme_coefficients.h).
"""
import sys
from fractions import Fraction as Fr

import sympy


def mul(a, b, n):
    out = [Fr(0)] * n
    for i, x in enumerate(a[:n]):
        if x == 0:
            continue
        for j, y in enumerate(b[:n - i]):
            out[i + j] += x * y
    return out


def inverse(a, n):
    # 1/a for a power series with a[0] != 0.
    out = [Fr(0)] * n
    out[0] = 1 / a[0]
    for k in range(1, n):
        s = sum(a[j] * out[k - j] for j in range(1, min(k, len(a) - 1) + 1))
        out[k] = -s / a[0]
    return out


def sqrt_series(a, n):
    # sqrt(a) for a[0] = 1.
    out = [Fr(0)] * n
    out[0] = Fr(1)
    for k in range(1, n):
        s = a[k] if k < len(a) else Fr(0)
        s -= sum(out[j] * out[k - j] for j in range(1, k))
        out[k] = s / 2
    return out


def compose(g, m, n):
    # g(m(eta)) for m[0] = 0, by Horner.
    out = [Fr(0)] * n
    for c in reversed(g[:n]):
        out = mul(out, m, n)
        out[0] += c
    return out


def stirling(n):
    # g_0..g_(n-1): exp(sum_j B_2j/(2j (2j - 1)) w^(2j - 1)) as a series in w = 1/a.
    s = [Fr(0)] * n
    for j in range(1, n):
        if 2 * j - 1 < n:
            b = sympy.bernoulli(2 * j)
            s[2 * j - 1] = Fr(int(b.p), int(b.q)) / (2 * j * (2 * j - 1))
    out = [Fr(0)] * n
    out[0] = Fr(1)
    term = [Fr(1)] + [Fr(0)] * (n - 1)
    for k in range(1, n):
        term = [t / k for t in mul(term, s, n)]
        out = [o + t for o, t in zip(out, term)]
    return out


def derivative(a):
    return [k * a[k] for k in range(1, len(a))] + [Fr(0)]


def log_series(a, n):
    # ln(a) for a[0] = 1: (ln a)' = a'/a.
    d = mul(derivative(a), inverse(a, n), n)
    return [Fr(0)] + [d[k - 1] / k for k in range(1, n)]


def divide_by_eta(a, what):
    assert a[0] == 0, (what, a[0])
    return a[1:] + [Fr(0)]


def inversion(r, n):
    """The asymptotic inversion eta = eta0 + e1/a + e2/a^2 + e3/a^3 of
    P(a, x) = Phi(eta0 sqrt a) (N. M. Temme, "Asymptotic inversion of the
    incomplete gamma function", Math. Comp. 58, 1992), each e_k as a Taylor
    series in eta0. With f = eta/mu, the identity
    (1 + E') f(eta0 + E) = Gamma*(a) exp(a E (eta0 + E/2)), E = sum e_k a^-k,
    taken order by order in 1/a gives each e_k from the ones before."""
    f = r[:n]
    f1 = mul(derivative(f), inverse(f, n), n)             # f'/f
    f2 = mul(derivative(derivative(f)), inverse(f, n), n)  # f''/f
    e1 = divide_by_eta(log_series(f, n), "e1")
    d1 = derivative(e1)
    e2 = [a + b - c / 2 for a, b, c in zip(mul(f1, e1, n), d1, mul(e1, e1, n))]
    e2[0] -= Fr(1, 12)
    e2 = divide_by_eta(e2, "e2")
    a1 = [a + b / 2 for a, b in zip([Fr(0)] + e2[:n - 1], mul(e1, e1, n))]  # eta0 e2 + e1^2/2
    parts = [mul(f1, e2, n), [v / 2 for v in mul(f2, mul(e1, e1, n), n)], mul(d1, mul(f1, e1, n), n),
             derivative(e2)]
    e3 = [sum(v) for v in zip(*parts)]
    minus = [mul(e1, e2, n), [v / 2 for v in mul(a1, a1, n)], [v / 12 for v in a1]]
    e3 = [v - sum(m) for v, *m in zip(e3, *minus)]
    e3[0] -= Fr(1, 288)
    e3 = divide_by_eta(e3, "e3")
    return e1, e2, e3


def main():
    args = [v for v in sys.argv[1:] if not v.startswith("--")]
    K = int(args[0]) if len(args) > 0 else 12
    N = int(args[1]) if len(args) > 1 else 26
    n = N + 2 * K + 3
    # eta = mu sqrt(G(mu)), G(mu) = 2 (mu - ln(1 + mu))/mu^2 = sum 2 (-1)^k mu^k/(k + 2).
    G = [Fr(2 * (-1) ** k, k + 2) for k in range(n + 1)]
    h = sqrt_series(G, n + 1)  # eta/mu as a series in mu
    # Reversion: mu = eta / h(mu), by fixed-point iteration (one order per pass).
    mu = [Fr(0), Fr(1)] + [Fr(0)] * (n - 1)
    for _ in range(n + 1):
        hm = compose(h, mu, n + 1)
        mu = [Fr(0)] + inverse(hm, n)
        mu = mu[:n + 1]
    # 1/mu = (1/eta) r(eta), r = 1/(mu/eta).
    r = inverse(mu[1:], n)
    g = stirling(K + 2)
    # Laurent series from eta^-1: index i holds the coefficient of eta^(i-1).
    c = [(r[i + 1] if i + 1 < n else Fr(0)) for i in range(n - 1)]  # c_0 = (r - 1)/eta
    cs = [c]
    for k in range(1, K + 1):
        prev = cs[-1]
        # prev'(eta)/eta: d_m eta^m -> m d_m eta^(m-2)
        nxt = [Fr(0)] * (len(prev) - 1)
        for m in range(1, len(prev)):
            if m - 2 + 1 < len(nxt) + 1 and m - 1 < len(nxt):
                nxt[m - 1] += m * prev[m]  # eta^(m-2) sits at index m-1
        # (-1)^k g_k / mu = (-1)^k g_k (1/eta) r
        sign = (-1) ** k
        laurent = [sign * g[k] * r[i] for i in range(min(len(r), len(nxt)))]
        nxt = [a + b for a, b in zip(nxt, laurent)]
        assert nxt[0] == 0, (k, nxt[0])
        cs.append(nxt[1:])
    print("// Coefficients of the uniform asymptotic expansion of the incomplete gamma")
    print("// function, written by tools/quantile_accuracy/temme_coefficients.py")
    print(f"// ({K} {N}): row k holds c_k(eta) = sum_n d[k][n] eta^n, n from 0.")
    print("#pragma once")
    for k, ck in enumerate(cs):
        count = N + 1 - 2 * k
        if count < 2:
            count = 2
        vals = ", ".join(f"{float(v):.17g}" for v in ck[:count])
        print(f"constexpr double kTemme{k}[] = {{{vals}}};")
    if "--inversion" in sys.argv:
        es = inversion(r, n - 8)
        print("// The inversion eta = eta0 + e1/a + e2/a^2 + e3/a^3 of P(a, x) = Phi(eta0 sqrt a)")
        print("// (row k: e_(k+1)(eta0) = sum_n e[n] eta0^n) and mu = x/a - 1 = sum_n m[n] eta^n,")
        print("// as many terms as keep a start within 2e-8 of the full series for |eta0| <= 0.75")
        print("// and shapes of 12 and more.")
        for k, e in enumerate(es):
            vals = ", ".join(f"{float(v):.17g}" for v in e[:(12, 8, 5)[k]])
            print(f"constexpr double kTemmeInverse{k + 1}[] = {{{vals}}};")
        vals = ", ".join(f"{float(v):.17g}" for v in mu[:18])
        print(f"constexpr double kTemmeMu[] = {{{vals}}};")


if __name__ == "__main__":
    main()
