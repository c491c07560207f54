/// UT_RampOpResolver: the process-wide hook through which ramp editors hand ramp operations to
/// the host application.
///
///     class HostResolver : public UT_RampOpResolver { ... };
///     UTsetRampOpResolver(new HostResolver);     // owned by the process from now on
///     UTresolveRampOp(a, b, c, d, e, f);         // false while none is installed
///
/// The hook passes its six arguments through unchanged; what they mean is agreed between the
/// editor and the resolver it installs.
#pragma once

class UT_RampOpResolver
{
public:
    virtual ~UT_RampOpResolver();
    /// Answers a query; the default answers false.
    virtual bool resolve(void* a, void* b, void* c, void* d, void* e, void* f);
};

/// Installs resolver (may be null), destroying the one installed before unless it is the same
/// object. Installers are serialised; the installed resolver lives until it is replaced.
void UTsetRampOpResolver(UT_RampOpResolver* resolver);
/// The installed resolver's answer to the six arguments; false when none is installed.
/// Queries take no lock: the resolver must not be replaced while queries may run.
bool UTresolveRampOp(void* a, void* b, void* c, void* d, void* e, void* f);
