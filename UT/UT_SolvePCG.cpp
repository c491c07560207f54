#include "UT_SolvePCG.h"

#include "UT_Interrupt.h"

#include <cstdint>

namespace
{
/// More unknowns than this run as an interruptible operation.
constexpr int64_t theInterruptibleSize = 257;

/// The interrupt manager's operation around a long solve: opened only for large systems, closed
/// exactly once on every way out.
class SolveOperation
{
public:
    explicit SolveOperation(int64_t unknowns)
    {
        if (unknowns <= theInterruptibleSize)
            return;
        myBoss = UTinterruptSingleton();
        if (myBoss)
            myGoOn = myBoss->beginOperation("Solving Linear System", false, nullptr) != 0;
    }
    ~SolveOperation()
    {
        if (myBoss)
            myBoss->endOperation();
    }
    SolveOperation(const SolveOperation&) = delete;
    SolveOperation& operator=(const SolveOperation&) = delete;

    /// False when the opening said stop.
    bool started() const { return myGoOn; }
    /// True when the user interrupted.
    bool interrupted() const { return myBoss && myBoss->checkInterrupted(-1) != 0; }

private:
    UT_Interrupt* myBoss = nullptr;
    bool myGoOn = true;
};

template <typename T>
void solvePCG(UT_VectorT<T>& x, const UT_VectorT<T>& b, const UT_PCGProduct<T>& product,
              const UT_PCGProduct<T>& preconditioner, const UT_PCGContinueTest<T>& continueTest)
{
    // The unknowns, counted in 32 bits as the iteration counts are.
    const int32_t n = int32_t(x.nh() - x.nl()) + 1;
    SolveOperation operation(n);
    if (!operation.started())
        return;

    UT_VectorT<T> r(x.nl(), x.nh()), z(x.nl(), x.nh()), p(x.nl(), x.nh()), q(x.nl(), x.nh());
    product(x, r);
    r.subtractFrom(b);
    if (!continueTest(0, r))
        return;
    double rhoOld = 1;
    for (int i = 0;; ++i)
    {
        if (operation.interrupted())
            return;
        preconditioner(r, z);
        const double rho = r.dotProduct(z);
        if (i == 0)
            p.copyValues(z);
        else
            p.scaleThenAdd(T(rho / rhoOld), z);
        product(p, q);
        const double alpha = rho / double(p.dotProduct(q));
        x.accumulateScaled(T(alpha), p);
        r.accumulateScaled(T(-alpha), q);
        rhoOld = rho;
        if (!continueTest(i + 1, r))
            return;
    }
}
} // namespace

void UTsolvePCG(UT_VectorT<float>& x, const UT_VectorT<float>& b, const UT_PCGProduct<float>& product,
                const UT_PCGProduct<float>& preconditioner, const UT_PCGContinueTest<float>& continueTest)
{
    solvePCG(x, b, product, preconditioner, continueTest);
}

void UTsolvePCG(UT_VectorT<double>& x, const UT_VectorT<double>& b, const UT_PCGProduct<double>& product,
                const UT_PCGProduct<double>& preconditioner, const UT_PCGContinueTest<double>& continueTest)
{
    solvePCG(x, b, product, preconditioner, continueTest);
}
