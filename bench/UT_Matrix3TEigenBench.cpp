// Symmetric eigen-decomposition and singular value decomposition of 3x3 matrices, float and
// double, against Eigen's SelfAdjointEigenSolver::computeDirect (closed form) and compute
// (iterative, for comparison with an iteration like ours) and JacobiSVD with full U and V.
//
// Every case runs over 1M matrices with elements uniform in [-1, 1) (made symmetric for the
// eigen-decompositions), one full result (vectors and values) per matrix written into an
// array. Each case also reports how well its results rebuild the input: the largest and the
// mean element of |Vᵀ·D·V - A| (|U·S·Vᵀ - M| for the SVD) over the matrices, in double.
// Each library's loop is compiled out of line.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Matrix3T.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr size_t theCount = 1'000'000;

/// Row-major elements of `count` matrices, symmetric when asked.
template <typename T>
std::vector<T> randomElements(size_t count, bool symmetric)
{
    uint64_t seed = 47;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return double(seed >> 11) * 0x1p-53 * 2 - 1;
    };
    std::vector<T> e(9 * count);
    for (size_t i = 0; i < count; ++i)
    {
        T* m = &e[9 * i];
        for (int k = 0; k < 9; ++k)
            m[k] = T(next());
        if (symmetric)
        {
            m[3] = m[1];
            m[6] = m[2];
            m[7] = m[5];
        }
    }
    return e;
}

/// A 3x3 in double, row-major, whatever library it came from.
struct Plain
{
    double e[9];
    double operator()(int i, int j) const { return e[3 * i + j]; }
};

Plain product(const Plain& a, const Plain& b)
{
    Plain r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.e[3 * i + j] = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    return r;
}

Plain transposed(const Plain& a)
{
    Plain r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.e[3 * i + j] = a(j, i);
    return r;
}

/// Largest element of |a - b|.
double difference(const Plain& a, const Plain& b)
{
    double d = 0;
    for (int k = 0; k < 9; ++k)
        d = std::max(d, std::abs(a.e[k] - b.e[k]));
    return d;
}

template <typename T>
struct Ours
{
    using Mat = UT_Matrix3T<T>;
    struct Eigen
    {
        Mat vectors, diagonal;
    };
    struct Svd
    {
        Mat u, s, v;
    };
    static Mat make(const T* e) { return Mat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]); }
    static Plain plain(const Mat& m)
    {
        Plain p;
        for (int k = 0; k < 9; ++k)
            p.e[k] = m.data()[k];
        return p;
    }
    // The tolerance the polar factors and the SVD use.
    static Eigen jacobi(const Mat& m)
    {
        Eigen r;
        m.jacobiDiagonalize(r.vectors, r.diagonal, T(1e-6f), 100);
        return r;
    }
    // The columns of the result are the eigenvectors; the eigenvalues are not kept.
    static Mat classical(Mat m)
    {
        m.toEigenvectors();
        return m;
    }
    // The QR step clears elements below its tolerance times the largest: near the type's
    // precision, so that it costs no accuracy.
    static Svd svd(const Mat& m)
    {
        Svd r;
        m.svd(r.u, r.s, r.v, T(sizeof(T) == 4 ? 1e-6 : 1e-12));
        return r;
    }
    // Vᵀ·D·V with the eigenvectors as rows.
    static Plain rebuild(const Eigen& r)
    {
        return product(product(transposed(plain(r.vectors)), plain(r.diagonal)), plain(r.vectors));
    }
    static Plain rebuild(const Svd& r)
    {
        return product(product(plain(r.u), plain(r.s)), transposed(plain(r.v)));
    }
};

#ifdef QUILLON_HAVE_EIGEN
template <typename T>
struct EigenPeer
{
    using Mat = Eigen::Matrix<T, 3, 3, Eigen::RowMajor>;
    using Vec = Eigen::Matrix<T, 3, 1>;
    struct Decomposition
    {
        Mat vectors;
        Vec values;
    };
    struct Svd
    {
        Mat u, v;
        Vec s;
    };
    static Mat make(const T* e)
    {
        Mat m;
        m << e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8];
        return m;
    }
    static Plain plain(const Mat& m)
    {
        Plain p;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p.e[3 * i + j] = m(i, j);
        return p;
    }
    static Plain diagonal(const Vec& v)
    {
        return Plain{{v(0), 0, 0, 0, v(1), 0, 0, 0, v(2)}};
    }
    static Decomposition direct(const Mat& m)
    {
        Eigen::SelfAdjointEigenSolver<Mat> solver;
        solver.computeDirect(m);
        return {solver.eigenvectors(), solver.eigenvalues()};
    }
    static Decomposition iterative(const Mat& m)
    {
        Eigen::SelfAdjointEigenSolver<Mat> solver(m);
        return {solver.eigenvectors(), solver.eigenvalues()};
    }
    static Svd svd(const Mat& m)
    {
        Eigen::JacobiSVD<Mat> solver(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
        return {solver.matrixU(), solver.matrixV(), solver.singularValues()};
    }
    // V·Λ·Vᵀ with the eigenvectors as columns.
    static Plain rebuild(const Decomposition& r)
    {
        return product(product(plain(r.vectors), diagonal(r.values)), transposed(plain(r.vectors)));
    }
    static Plain rebuild(const Svd& r)
    {
        return product(product(plain(r.u), diagonal(r.s)), transposed(plain(r.v)));
    }
};
#endif

/// out[i] = op(in[i]) for every matrix, out of line so that each library's loop is compiled on
/// its own.
template <typename In, typename Out, typename Op>
__attribute__((noinline)) void applyAll(const In* in, Out* out, size_t count, Op op)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = op(in[i]);
}

template <typename L, typename T>
std::vector<typename L::Mat> inputs(bool symmetric)
{
    const std::vector<T> e = randomElements<T>(theCount, symmetric);
    std::vector<typename L::Mat> m;
    m.reserve(theCount);
    for (size_t i = 0; i < theCount; ++i)
        m.push_back(L::make(&e[9 * i]));
    return m;
}

/// Times op over the inputs, then reports the residual of rebuilding each input from its
/// result (the rebuild is also handed the input).
template <typename L, typename Out, typename Op, typename Rebuild>
void run(benchmark::State& state, const std::vector<typename L::Mat>& in, Op op, Rebuild rebuild)
{
    std::vector<Out> out(in.size());
    for (auto _ : state)
    {
        applyAll(in.data(), out.data(), in.size(), op);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    double worst = 0, sum = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const Plain a = L::plain(in[i]);
        const double d = difference(rebuild(out[i], a), a);
        worst = std::max(worst, d);
        sum += d;
    }
    state.counters["residual_max"] = worst;
    state.counters["residual_mean"] = sum / double(in.size());
}

template <typename T>
void BM_SymmetricJacobi(benchmark::State& state)
{
    using L = Ours<T>;
    run<L, typename L::Eigen>(state, inputs<L, T>(true), &L::jacobi,
                              [](const typename L::Eigen& r, const Plain&) { return L::rebuild(r); });
}

template <typename T>
void BM_SymmetricClassicalJacobi(benchmark::State& state)
{
    using L = Ours<T>;
    // The result holds only the eigenvectors: the rebuild takes the eigenvalues from the
    // diagonal of Vᵀ·A·V.
    run<L, typename L::Mat>(state, inputs<L, T>(true), &L::classical,
                            [](const typename L::Mat& m, const Plain& a) {
                                const Plain v = L::plain(m);
                                Plain d = product(product(transposed(v), a), v);
                                for (int k : {1, 2, 3, 5, 6, 7})
                                    d.e[k] = 0;
                                return product(product(v, d), transposed(v));
                            });
}

template <typename T>
void BM_Svd(benchmark::State& state)
{
    using L = Ours<T>;
    run<L, typename L::Svd>(state, inputs<L, T>(false), &L::svd,
                            [](const typename L::Svd& r, const Plain&) { return L::rebuild(r); });
}

BENCHMARK_TEMPLATE(BM_SymmetricJacobi, float);
BENCHMARK_TEMPLATE(BM_SymmetricJacobi, double);
BENCHMARK_TEMPLATE(BM_SymmetricClassicalJacobi, float);
BENCHMARK_TEMPLATE(BM_SymmetricClassicalJacobi, double);
BENCHMARK_TEMPLATE(BM_Svd, float);
BENCHMARK_TEMPLATE(BM_Svd, double);

#ifdef QUILLON_HAVE_EIGEN
template <typename T>
void BM_EigenSymmetricDirect(benchmark::State& state)
{
    using L = EigenPeer<T>;
    run<L, typename L::Decomposition>(
        state, inputs<L, T>(true), &L::direct,
        [](const typename L::Decomposition& r, const Plain&) { return L::rebuild(r); });
}

template <typename T>
void BM_EigenSymmetricIterative(benchmark::State& state)
{
    using L = EigenPeer<T>;
    run<L, typename L::Decomposition>(
        state, inputs<L, T>(true), &L::iterative,
        [](const typename L::Decomposition& r, const Plain&) { return L::rebuild(r); });
}

template <typename T>
void BM_EigenJacobiSvd(benchmark::State& state)
{
    using L = EigenPeer<T>;
    run<L, typename L::Svd>(state, inputs<L, T>(false), &L::svd,
                            [](const typename L::Svd& r, const Plain&) { return L::rebuild(r); });
}

BENCHMARK_TEMPLATE(BM_EigenSymmetricDirect, float);
BENCHMARK_TEMPLATE(BM_EigenSymmetricDirect, double);
BENCHMARK_TEMPLATE(BM_EigenSymmetricIterative, float);
BENCHMARK_TEMPLATE(BM_EigenSymmetricIterative, double);
BENCHMARK_TEMPLATE(BM_EigenJacobiSvd, float);
BENCHMARK_TEMPLATE(BM_EigenJacobiSvd, double);
#endif
} // namespace

BENCHMARK_MAIN();
