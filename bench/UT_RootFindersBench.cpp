// Root finders against GSL and Boost.Math, time beside accuracy.
//
// - Bracketed: 1000 functions, half the cubics x³ - 2x - c (c in [1, 50], bracket [0, 5]) and
//   half cos(x) - c·x (c in [0.5, 3], bracket [0, 2]). Ours: UTsolveBrent (stops within
//   1e-8·|x| + 1e-12) and UTsolveNewtonBracketed (xacc 1e-12); GSL: gsl_root_fsolver_brent until
//   gsl_root_test_interval(1e-12, 1e-8); Boost: toms748_solve to 27 bits (about 1.5e-8
//   relative). Counters: max_error, the largest distance from the root refined in long double,
//   and evals, the function evaluations per solve.
// - Polynomials: 1000 of degree 8 with 4 to 8 real roots at least 0.2 apart in [-4, 4] (the
//   rest complex pairs). Ours: UTsolvePolynomial (Laguerre, real roots only, 100 steps per
//   root); GSL: gsl_poly_complex_solve (companion matrix QR, every root). max_error: the largest
//   distance of a reported real root from the nearest true one.
#include <UT/UT_PolynomialRoots.h>
#include <UT/UT_RootFinders.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>
#include <gsl/gsl_roots.h>
#endif
#ifdef QUILLON_HAVE_BOOST_MATH
#include <boost/math/tools/toms748_solve.hpp>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Number of bracketed problems and, separately, of polynomials. It is also the item count of one
// timed pass, so the evals counter is a mean over this many solves.
constexpr int theCount = 1000;

/// One bracketed problem: a cubic x³ - 2x - c or cos(x) - c·x.
struct Problem
{
    bool cubic;
    // The function changes sign over [lo, hi], which every bracketing solver needs. The cubic goes
    // from -c at 0 to 115 - c at 5, the other from 1 at 0 to about -0.42 - 2c at 2.
    double c, lo, hi;
    long double root; // refined in long double

    // Computed wholly in R, so one formula serves the solvers in double and the reference root in
    // long double. c stays a double and is only widened, so both work on exactly the same
    // function.
    template <typename R>
    R value(R x) const
    {
        return cubic ? x * x * x - 2 * x - R(c) : std::cos(x) - R(c) * x;
    }
    // Derivative of value. For the cubic it is zero at x = sqrt(2/3), about 0.82, inside the
    // bracket, so a plain Newton step from there would have no finite target.
    double slope(double x) const { return cubic ? 3 * x * x - 2 : -std::sin(x) - c; }
};

/// Evaluations are counted through the problem the callback is handed.
struct Counted
{
    // Not owned; it points into the list from problems(), which lives until the program ends.
    const Problem* problem;
    int64_t evaluations = 0;
};

// Shared by problems() and polynomials(): whichever list is built first draws first, so the values
// of both depend on that order. Contenders within one process still read the same lists.
uint64_t theSeed = 68;
double uniform(double a, double b)
{
    // The multiplication wraps modulo 2^64 by design. The upper 53 bits, scaled by 2^-53, give a
    // fraction in [0, 1) that a double holds exactly; a fraction of 0.5 with a = 1 and b = 50
    // yields 25.5.
    theSeed = theSeed * 6364136223846793005u + 1442695040888963407u;
    return a + (b - a) * (double(theSeed >> 11) * 0x1p-53);
}

const std::vector<Problem>& problems()
{
    // Built on the first call, which runBracketed makes before its timed loop, so the refinement
    // below costs no measured time.
    static const std::vector<Problem> all = []
    {
        std::vector<Problem> p;
        for (int i = 0; i < theCount; ++i)
        {
            Problem q = i % 2 ? Problem{false, uniform(0.5, 3), 0, 2, 0} : Problem{true, uniform(1, 50), 0, 5, 0};
            // Bisection to the bracket's end, then Newton in long double.
            long double lo = q.lo, hi = q.hi;
            // lo keeps the sign it started with, so the same test serves the rising cubic and the
            // falling cosine. Sixty halvings shrink a bracket of 5 to about 4e-18.
            for (int k = 0; k < 60; ++k)
            {
                const long double mid = (lo + hi) / 2;
                (q.value(mid) < 0) == (q.value(lo) < 0) ? lo = mid : hi = mid;
            }
            long double x = (lo + hi) / 2;
            // Newton is reliable here because the start is already at the root and the slope there
            // is far from zero: for c = 1 the cubic's root is about 1.618 and its slope about
            // 5.85.
            for (int k = 0; k < 3; ++k)
            {
                // The derivative is written out again because slope() works in double and would
                // limit the correction.
                const long double d = q.cubic ? 3 * x * x - 2 : -std::sin(x) - (long double)q.c;
                x -= q.value(x) / d;
            }
            q.root = x;
            p.push_back(q);
        }
        return p;
    }();
    return all;
}

// solve takes a Counted& and returns the root as a double. It must evaluate through valueOf or
// valueAndSlopeOf, or the evals counter misses its calls.
template <typename Solve>
void runBracketed(benchmark::State& state, Solve solve)
{
    const std::vector<Problem>& all = problems();
    std::vector<double> roots(all.size());
    int64_t evaluations = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so after the loop the total covers the last pass alone and does not
        // grow with the iteration count.
        evaluations = 0;
        for (size_t i = 0; i < all.size(); ++i)
        {
            Counted counted{&all[i]};
            roots[i] = solve(counted);
            evaluations += counted.evaluations;
        }
        benchmark::DoNotOptimize(roots.data());
    }
    double worst = 0;
    // The difference is taken in long double and only then narrowed, so the reference is not
    // rounded first. The roots are those of the last pass.
    for (size_t i = 0; i < all.size(); ++i)
        worst = std::max(worst, double(std::abs(roots[i] - all[i].root)));
    state.counters["max_error"] = worst;
    state.counters["evals"] = double(evaluations) / double(all.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}

// Callback form of Problem::value; user must point to a Counted. The GSL and Boost cases call it
// too, so all contenders are counted alike.
double valueOf(double x, void* user)
{
    Counted& c = *static_cast<Counted*>(user);
    ++c.evaluations;
    return c.problem->value(x);
}

// Value and slope together count as one evaluation, so a Newton evaluation stands for more
// arithmetic than one of Brent's.
void valueAndSlopeOf(double x, double* value, double* slope, void* user)
{
    Counted& c = *static_cast<Counted*>(user);
    ++c.evaluations;
    *value = c.problem->value(x);
    *slope = c.problem->slope(x);
}

void BM_Bracketed_OursBrent(benchmark::State& state)
{
    runBracketed(state,
                 [](Counted& c)
                 {
                     // If the solver wrote nothing, the 0 would show up in max_error, since the
                     // smallest true root is about 0.3.
                     double root = 0;
                     UTsolveBrent(&valueOf, &c, c.problem->lo, c.problem->hi, 2e-12, &root, 100);
                     return root;
                 });
}
BENCHMARK(BM_Bracketed_OursBrent);

void BM_Bracketed_OursNewton(benchmark::State& state)
{
    runBracketed(state,
                 [](Counted& c)
                 {
                     double root = 0;
                     UTsolveNewtonBracketed(&valueAndSlopeOf, &c, c.problem->lo, c.problem->hi, 1e-12, &root, 100);
                     return root;
                 });
}
BENCHMARK(BM_Bracketed_OursNewton);

#ifdef QUILLON_HAVE_GSL
void BM_Bracketed_GslBrent(benchmark::State& state)
{
    // Allocated once outside the timing and reused; gsl_root_fsolver_set restarts it for each
    // problem.
    gsl_root_fsolver* solver = gsl_root_fsolver_alloc(gsl_root_fsolver_brent);
    runBracketed(state,
                 [solver](Counted& c)
                 {
                     // The solver keeps a pointer to f, so f must outlive the iterations below.
                     // The lambda captures nothing and so converts to the plain function pointer
                     // GSL wants.
                     gsl_function f{[](double x, void* user) { return valueOf(x, user); }, &c};
                     gsl_root_fsolver_set(solver, &f, c.problem->lo, c.problem->hi);
                     for (int k = 0; k < 100; ++k)
                     {
                         gsl_root_fsolver_iterate(solver);
                         // Tested after each step. For a root near 2 the interval must shrink
                         // below about 2e-8.
                         if (gsl_root_test_interval(gsl_root_fsolver_x_lower(solver), gsl_root_fsolver_x_upper(solver),
                                                    1e-12, 1e-8) == GSL_SUCCESS)
                             break;
                     }
                     return gsl_root_fsolver_root(solver);
                 });
    gsl_root_fsolver_free(solver);
}
BENCHMARK(BM_Bracketed_GslBrent);
#endif

#ifdef QUILLON_HAVE_BOOST_MATH
void BM_Bracketed_BoostToms748(benchmark::State& state)
{
    runBracketed(state,
                 [](Counted& c)
                 {
                     // Read as the limit and overwritten with the number used, so it must be set
                     // afresh for every solve.
                     std::uintmax_t iterations = 100;
                     const auto range = boost::math::tools::toms748_solve(
                         [&c](double x) { return valueOf(x, &c); }, c.problem->lo, c.problem->hi,
                         boost::math::tools::eps_tolerance<double>(27), iterations);
                     // The solver returns a bracket; its midpoint is off by at most half the
                     // width.
                     return (range.first + range.second) / 2;
                 });
}
BENCHMARK(BM_Bracketed_BoostToms748);
#endif

/// A polynomial of degree 8, constant coefficient first, and its real roots.
struct Polynomial
{
    std::vector<double> c;
    std::vector<double> real;
};

const std::vector<Polynomial>& polynomials()
{
    static const std::vector<Polynomial> all = []
    {
        std::vector<Polynomial> p;
        // Multiplies c by factor in place, both with the constant term first. {1} times {-r, 1}
        // gives {-r, 1}; times {-s, 1} that gives {rs, -(r + s), 1}.
        const auto multiply = [](std::vector<double>& c, std::initializer_list<double> factor)
        {
            std::vector<double> product(c.size() + factor.size() - 1, 0);
            for (size_t j = 0; j < c.size(); ++j)
            {
                size_t k = 0;
                for (double f : factor)
                    product[j + k++] += c[j] * f;
            }
            c = product;
        };
        for (int i = 0; i < theCount; ++i)
        {
            Polynomial q{{1}, {}};
            // 0, 1 or 2 complex pairs leave 8, 6 or 4 real roots, so the degree is always 8.
            const int pairs = i % 3;
            while (int(q.real.size()) < 8 - 2 * pairs)
            {
                const double r = uniform(-4, 4);
                // Draws too close to an earlier root are rejected. Seven roots block at most 2.8
                // of the range's length of 8, so the loop finds room for the eighth.
                if (std::all_of(q.real.begin(), q.real.end(), [r](double s) { return std::abs(r - s) >= 0.2; }))
                    q.real.push_back(r);
            }
            for (double r : q.real)
                multiply(q.c, {-r, 1});
            for (int k = 0; k < pairs; ++k)
            {
                // The pair re ± i·im is the factor x² - 2·re·x + re² + im². With im at least 0.5,
                // it stays well away from the real axis.
                const double re = uniform(-3, 3), im = uniform(0.5, 2);
                multiply(q.c, {re * re + im * im, -2 * re, 1});
            }
            p.push_back(q);
        }
        return p;
    }();
    return all;
}

/// The largest distance of a found root from the nearest true real root.
double nearestMiss(const std::vector<double>& found, const std::vector<double>& real)
{
    // An empty found gives 0, a perfect score, so the result must be read beside the missed
    // counter.
    double worst = 0;
    for (double r : found)
    {
        double best = INFINITY;
        for (double s : real)
            best = std::min(best, std::abs(r - s));
        worst = std::max(worst, best);
    }
    return worst;
}

void BM_Polynomial_OursLaguerre(benchmark::State& state)
{
    const std::vector<Polynomial>& all = polynomials();
    std::vector<UT_Array<double>> coefficients(all.size());
    // Converted ahead of the timed loop, so only solving and storing the roots is measured.
    for (size_t i = 0; i < all.size(); ++i)
        for (double v : all[i].c)
            coefficients[i].append(v);
    std::vector<std::vector<double>> found(all.size());
    for (auto _ : state)
        for (size_t i = 0; i < all.size(); ++i)
        {
            UT_Array<double> roots;
            UTsolvePolynomial(coefficients[i], roots, 100);
            found[i].assign(roots.data(), roots.data() + roots.size());
        }
    double worst = 0;
    int64_t missing = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        worst = std::max(worst, nearestMiss(found[i], all[i].real));
        // A signed sum: a polynomial with surplus roots offsets one with too few.
        missing += int64_t(all[i].real.size()) - int64_t(found[i].size());
    }
    state.counters["max_error"] = worst;
    state.counters["missed"] = double(missing);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}
BENCHMARK(BM_Polynomial_OursLaguerre);

#ifdef QUILLON_HAVE_GSL
void BM_Polynomial_GslCompanionQR(benchmark::State& state)
{
    const std::vector<Polynomial>& all = polynomials();
    // Sized by the number of coefficients, 9 for degree 8, and not by the degree.
    gsl_poly_complex_workspace* work = gsl_poly_complex_workspace_alloc(9);
    std::vector<std::vector<double>> found(all.size());
    // Eight roots as pairs of real and imaginary part: root k is z[2k] and z[2k + 1].
    double z[16];
    for (auto _ : state)
        for (size_t i = 0; i < all.size(); ++i)
        {
            gsl_poly_complex_solve(all[i].c.data(), all[i].c.size(), work, z);
            found[i].clear();
            for (int k = 0; k < 8; ++k)
                if (std::abs(z[2 * k + 1]) < 0.005)
                    found[i].push_back(z[2 * k]);
        }
    gsl_poly_complex_workspace_free(work);
    double worst = 0;
    int64_t missing = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        worst = std::max(worst, nearestMiss(found[i], all[i].real));
        missing += int64_t(all[i].real.size()) - int64_t(found[i].size());
    }
    state.counters["max_error"] = worst;
    state.counters["missed"] = double(missing);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}
BENCHMARK(BM_Polynomial_GslCompanionQR);
#endif
} // namespace

BENCHMARK_MAIN();
