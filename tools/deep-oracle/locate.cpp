// deep-locate: finds the made places that the deep fixtures sample, by
// Newton's method in MPFR: the lowest period of the atoms in a small square
// around a point, the nucleus of a minibrot of that period and its size, or
// a Misiurewicz point (a preperiodic centre). Prints decimal strings that
// read back to the same value at the precision asked for.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <mpfr.h>

#include "location.h"
#include "textfields.h"

namespace {

// A complex MPFR value.
struct Cx {
    mpfr_t re, im;
    explicit Cx(mpfr_prec_t bits) { mpfr_inits2(bits, re, im, static_cast<mpfr_ptr>(nullptr)); }
    ~Cx() { mpfr_clears(re, im, static_cast<mpfr_ptr>(nullptr)); }
    Cx(const Cx&) = delete;
    Cx& operator=(const Cx&) = delete;
    void Set(const Cx& o)
    {
        mpfr_set(re, o.re, MPFR_RNDN);
        mpfr_set(im, o.im, MPFR_RNDN);
    }
    void Zero()
    {
        mpfr_set_zero(re, 1);
        mpfr_set_zero(im, 1);
    }
};

// The scratch values of the orbit steps, made once.
class Orbit {
public:
    explicit Orbit(mpfr_prec_t bits) : t1_(bits), t2_(bits) {}

    // z <- z^2 + c
    void Step(Cx& z, const Cx& c)
    {
        mpfr_sqr(t1_.re, z.re, MPFR_RNDN);
        mpfr_sqr(t1_.im, z.im, MPFR_RNDN);
        mpfr_mul(z.im, z.re, z.im, MPFR_RNDN);
        mpfr_mul_2ui(z.im, z.im, 1, MPFR_RNDN);
        mpfr_add(z.im, z.im, c.im, MPFR_RNDN);
        mpfr_sub(z.re, t1_.re, t1_.im, MPFR_RNDN);
        mpfr_add(z.re, z.re, c.re, MPFR_RNDN);
    }
    // d <- 2 z d + 1 (the derivative by c, before z's step)
    void Derivative(Cx& d, const Cx& z)
    {
        Mul(t2_, z, d);
        mpfr_mul_2ui(d.re, t2_.re, 1, MPFR_RNDN);
        mpfr_mul_2ui(d.im, t2_.im, 1, MPFR_RNDN);
        mpfr_add_ui(d.re, d.re, 1, MPFR_RNDN);
    }
    // out <- a b (out distinct from a and b)
    void Mul(Cx& out, const Cx& a, const Cx& b)
    {
        mpfr_mul(out.re, a.re, b.re, MPFR_RNDN);
        mpfr_mul(t1_.re, a.im, b.im, MPFR_RNDN);
        mpfr_sub(out.re, out.re, t1_.re, MPFR_RNDN);
        mpfr_mul(out.im, a.re, b.im, MPFR_RNDN);
        mpfr_mul(t1_.im, a.im, b.re, MPFR_RNDN);
        mpfr_add(out.im, out.im, t1_.im, MPFR_RNDN);
    }
    // c <- c - f / g; the step's size in *pLog2Step (log2 |f/g|)
    void NewtonStep(Cx& c, const Cx& f, const Cx& g, long* pLog2Step)
    {
        mpfr_sqr(t1_.re, g.re, MPFR_RNDN);
        mpfr_sqr(t1_.im, g.im, MPFR_RNDN);
        mpfr_add(t1_.re, t1_.re, t1_.im, MPFR_RNDN);  // |g|^2
        // f conj(g) / |g|^2
        mpfr_mul(t2_.re, f.re, g.re, MPFR_RNDN);
        mpfr_mul(t1_.im, f.im, g.im, MPFR_RNDN);
        mpfr_add(t2_.re, t2_.re, t1_.im, MPFR_RNDN);
        mpfr_mul(t2_.im, f.im, g.re, MPFR_RNDN);
        mpfr_mul(t1_.im, f.re, g.im, MPFR_RNDN);
        mpfr_sub(t2_.im, t2_.im, t1_.im, MPFR_RNDN);
        mpfr_div(t2_.re, t2_.re, t1_.re, MPFR_RNDN);
        mpfr_div(t2_.im, t2_.im, t1_.re, MPFR_RNDN);
        mpfr_sub(c.re, c.re, t2_.re, MPFR_RNDN);
        mpfr_sub(c.im, c.im, t2_.im, MPFR_RNDN);
        const long ea = mpfr_zero_p(t2_.re) ? LONG_MIN / 2 : mpfr_get_exp(t2_.re);
        const long eb = mpfr_zero_p(t2_.im) ? LONG_MIN / 2 : mpfr_get_exp(t2_.im);
        *pLog2Step = std::max(ea, eb);
    }

private:
    Cx t1_, t2_;
};

// Decimal digits that read back to x at its precision, without an exponent.
std::string Decimal(mpfr_srcptr x)
{
    const size_t digits = mpfr_get_str_ndigits(10, mpfr_get_prec(x));
    mpfr_exp_t e = 0;
    char* s = mpfr_get_str(nullptr, &e, 10, digits, x, MPFR_RNDN);
    std::string d = s;
    mpfr_free_str(s);
    std::string sign;
    if (!d.empty() && d[0] == '-') {
        sign = "-";
        d.erase(0, 1);
    }
    if (e <= 0)
        d = "0." + std::string(static_cast<size_t>(-e), '0') + d;
    else if (static_cast<size_t>(e) < d.size())
        d.insert(static_cast<size_t>(e), ".");
    else
        d += std::string(static_cast<size_t>(e) - d.size(), '0');
    while (d.find('.') != std::string::npos && (d.back() == '0' || d.back() == '.'))
        d.pop_back();
    return sign + d;
}

// Newton's method on f(c) = z_{k+p}(c) - z_k(c) (k = 0: the nucleus,
// z_p(c) = 0) until a step is below 2^-(bits - 8) or 100 steps.
bool Newton(Cx& c, long preperiod, long period, mpfr_prec_t bits)
{
    Orbit orbit(bits);
    Cx z(bits), d(bits), zk(bits), dk(bits);
    for (int iter = 0; iter < 100; ++iter) {
        z.Zero();
        d.Zero();
        zk.Zero();
        dk.Zero();
        for (long n = 0; n < preperiod + period; ++n) {
            if (n == preperiod) {
                zk.Set(z);
                dk.Set(d);
            }
            orbit.Derivative(d, z);
            orbit.Step(z, c);
        }
        if (preperiod > 0) {
            mpfr_sub(z.re, z.re, zk.re, MPFR_RNDN);
            mpfr_sub(z.im, z.im, zk.im, MPFR_RNDN);
            mpfr_sub(d.re, d.re, dk.re, MPFR_RNDN);
            mpfr_sub(d.im, d.im, dk.im, MPFR_RNDN);
        }
        long log2Step = 0;
        orbit.NewtonStep(c, z, d, &log2Step);
        // An orbit that overflowed, or a derivative of 0, leaves no point.
        if (!mpfr_number_p(c.re) || !mpfr_number_p(c.im))
            return false;
        std::fprintf(stderr, "deep-locate: Newton step %d: 2^%ld\n", iter, log2Step);
        if (log2Step < -static_cast<long>(bits) + 8)
            return true;
    }
    return false;
}

// The lowest n at which the orbits of the square's four corners wind
// around 0: the period of the lowest-period atom in the square.
long BoxPeriod(const Cx& centre, long log2Radius, long limit, mpfr_prec_t bits)
{
    Orbit orbit(bits);
    std::vector<Cx*> corners, zs;
    const int signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (const auto& s : signs) {
        Cx* c = new Cx(bits);
        mpfr_set_si_2exp(c->re, s[0], log2Radius, MPFR_RNDN);
        mpfr_set_si_2exp(c->im, s[1], log2Radius, MPFR_RNDN);
        mpfr_add(c->re, c->re, centre.re, MPFR_RNDN);
        mpfr_add(c->im, c->im, centre.im, MPFR_RNDN);
        corners.push_back(c);
        Cx* z = new Cx(bits);
        z->Zero();
        zs.push_back(z);
    }
    long found = 0;
    for (long n = 1; n <= limit && found == 0; ++n) {
        double x[4], y[4];
        for (int k = 0; k < 4; ++k) {
            orbit.Step(*zs[k], *corners[k]);
            x[k] = mpfr_get_d(zs[k]->re, MPFR_RNDN);
            y[k] = mpfr_get_d(zs[k]->im, MPFR_RNDN);
        }
        // 0 inside the quadrilateral: an odd number of its edges cross the
        // positive real axis.
        int crossings = 0;
        for (int k = 0; k < 4; ++k) {
            const int l = (k + 1) % 4;
            if ((y[k] > 0) != (y[l] > 0)) {
                const double xCross = x[k] + (x[l] - x[k]) * (0 - y[k]) / (y[l] - y[k]);
                crossings += xCross > 0;
            }
        }
        if (crossings % 2 == 1)
            found = n;
    }
    for (int k = 0; k < 4; ++k) {
        delete corners[k];
        delete zs[k];
    }
    return found;
}

// The size of the period's atom at its nucleus c, 1 / |b l^2| with
// l = prod 2 z_j and b = sum 1 / prod 2 z_j (j = 1 .. p-1), as log2.
double Log2AtomSize(const Cx& c, long period, mpfr_prec_t bits)
{
    Orbit orbit(bits);
    Orbit low(64);
    Cx z(bits), l(64), b(64), t(64), z64(64);
    mpfr_t n2;
    mpfr_init2(n2, 64);
    z.Zero();
    mpfr_set_ui(l.re, 1, MPFR_RNDN);
    mpfr_set_zero(l.im, 1);
    mpfr_set_ui(b.re, 1, MPFR_RNDN);
    mpfr_set_zero(b.im, 1);
    for (long n = 1; n < period; ++n) {
        orbit.Step(z, c);
        mpfr_mul_2ui(z64.re, z.re, 1, MPFR_RNDN);
        mpfr_mul_2ui(z64.im, z.im, 1, MPFR_RNDN);
        low.Mul(t, z64, l);
        l.Set(t);
        // b += 1 / l
        mpfr_sqr(n2, l.re, MPFR_RNDN);
        mpfr_fma(n2, l.im, l.im, n2, MPFR_RNDN);
        mpfr_div(t.re, l.re, n2, MPFR_RNDN);
        mpfr_div(t.im, l.im, n2, MPFR_RNDN);
        mpfr_add(b.re, b.re, t.re, MPFR_RNDN);
        mpfr_sub(b.im, b.im, t.im, MPFR_RNDN);
    }
    mpfr_clear(n2);
    mpfr_t lb, ll;
    mpfr_inits2(64, lb, ll, static_cast<mpfr_ptr>(nullptr));
    mpfr_hypot(lb, b.re, b.im, MPFR_RNDN);
    mpfr_hypot(ll, l.re, l.im, MPFR_RNDN);
    mpfr_log2(lb, lb, MPFR_RNDN);
    mpfr_log2(ll, ll, MPFR_RNDN);
    const double size = -(mpfr_get_d(lb, MPFR_RNDN) + 2 * mpfr_get_d(ll, MPFR_RNDN));
    mpfr_clears(lb, ll, static_cast<mpfr_ptr>(nullptr));
    return size;
}

constexpr const char* USAGE =
    "usage: deep-locate period --re=RE --im=IM --log2-radius=R --limit=N [--bits=B]\n"
    "       deep-locate nucleus --re=RE --im=IM --period=P [--bits=B]\n"
    "       deep-locate misiurewicz --re=RE --im=IM --preperiod=K --period=P [--bits=B]\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string_view mode = argv[1];
    std::string re, im;
    long bits = 256, log2Radius = 0, limit = 0, preperiod = 0, period = 0;
    for (int a = 2; a < argc; ++a) {
        const std::string_view arg = argv[a];
        const size_t eq = arg.find('=');
        const std::string_view key = arg.substr(0, eq), v = eq == std::string_view::npos ? "" : arg.substr(eq + 1);
        bool ok = true;
        if (key == "--re")
            re = v;
        else if (key == "--im")
            im = v;
        else if (key == "--bits")
            ok = ReadWhole(v, &bits) && bits >= 32 && bits < (1L << 20);
        else if (key == "--log2-radius")
            ok = ReadWhole(v, &log2Radius) && log2Radius < 0;
        else if (key == "--limit")
            ok = ReadWhole(v, &limit) && limit > 0;
        else if (key == "--preperiod")
            ok = ReadWhole(v, &preperiod) && preperiod > 0;
        else if (key == "--period")
            ok = ReadWhole(v, &period) && period > 0;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "deep-locate: cannot use %s\n%s", argv[a], USAGE);
            return 2;
        }
    }
    if (!IsDecimalNumber(re) || !IsDecimalNumber(im)) {
        std::fprintf(stderr, "deep-locate: --re and --im must be decimal numbers\n%s", USAGE);
        return 2;
    }
    Cx c(bits);
    mpfr_set_str(c.re, re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(c.im, im.c_str(), 10, MPFR_RNDN);

    if (mode == "period" && limit > 0 && log2Radius < 0) {
        const long p = BoxPeriod(c, log2Radius, limit, bits);
        std::printf("period=%ld\n", p);
        return p > 0 ? 0 : 1;
    }
    if ((mode == "nucleus" && period > 0) || (mode == "misiurewicz" && period > 0 && preperiod > 0)) {
        if (!Newton(c, mode == "nucleus" ? 0 : preperiod, period, bits)) {
            std::fprintf(stderr, "deep-locate: Newton's method did not settle\n");
            return 1;
        }
        std::printf("re=%s\nim=%s\n", Decimal(c.re).c_str(), Decimal(c.im).c_str());
        if (mode == "nucleus")
            std::printf("log2_size=%.2f\n", Log2AtomSize(c, period, bits));
        return 0;
    }
    std::fputs(USAGE, stderr);
    return 2;
}
