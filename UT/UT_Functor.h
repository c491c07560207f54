/// Value-type callables that carry code into generic machinery.
///
/// A functor is a small handle that owns one heap object of a handler class, which holds a
/// lambda, a plain function pointer, or an object with a member-function pointer. Every parallel
/// job of the job runner is a `UT_Functor1` taking a `UT_JobInfo`; the iterative solvers take
/// their products, preconditioners and continue tests as `UT_Functor2`:
///
///     UT_Functor1<int, const UT_JobInfo&> job([&](const UT_JobInfo& info) { ...; return 0; });
///     UT_Functor2<void, const Vec&, Vec&> product(&matrix, &Matrix::multiply);
///
/// Copying clones the handler, so each functor owns its own; a handler holds nothing but its
/// callable, and lambdas that capture the caller's locals by reference must not outlive them.
/// Calling an empty functor is an error.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

/// The handler interface of one-argument functors.
template <typename R, typename A>
class UT_FunctorImpl1
{
public:
    virtual R invoke(A a) const = 0;
    /// A new heap copy of this handler.
    virtual UT_FunctorImpl1* clone() const = 0;
    /// The handler's own size when inclusive, else 0: it owns no further memory.
    virtual int64_t memoryUsage(bool inclusive) const = 0;
    virtual ~UT_FunctorImpl1() = default;
};

/// The handler interface of two-argument functors.
template <typename R, typename A, typename B>
class UT_FunctorImpl2
{
public:
    virtual R invoke(A a, B b) const = 0;
    virtual UT_FunctorImpl2* clone() const = 0;
    virtual ~UT_FunctorImpl2() = default;
};

/// A handler holding a callable (a lambda object, captures by value).
template <typename R, typename A, typename F>
class UT_FunctorHandler1 : public UT_FunctorImpl1<R, A>
{
public:
    explicit UT_FunctorHandler1(const F& f) : myCallable(f) {}
    R invoke(A a) const override { return myCallable(std::forward<A>(a)); }
    UT_FunctorImpl1<R, A>* clone() const override { return new UT_FunctorHandler1(myCallable); }
    int64_t memoryUsage(bool inclusive) const override
    {
        return inclusive ? static_cast<int64_t>(sizeof(*this)) : 0;
    }

private:
    F myCallable;
};

/// A handler holding a callable: a lambda object or a plain function pointer R (*)(A, B).
template <typename R, typename A, typename B, typename F>
class UT_FunctorHandler2 : public UT_FunctorImpl2<R, A, B>
{
public:
    explicit UT_FunctorHandler2(const F& f) : myCallable(f) {}
    R invoke(A a, B b) const override { return myCallable(std::forward<A>(a), std::forward<B>(b)); }
    UT_FunctorImpl2<R, A, B>* clone() const override { return new UT_FunctorHandler2(myCallable); }

private:
    F myCallable;
};

/// A handler that calls a member function on an object.
template <typename R, typename A, typename B, typename O, typename M>
class UT_MemFunHandler2 : public UT_FunctorImpl2<R, A, B>
{
public:
    UT_MemFunHandler2(O object, M member) : myObject(object), myMember(member) {}
    R invoke(A a, B b) const override { return (myObject->*myMember)(std::forward<A>(a), std::forward<B>(b)); }
    UT_FunctorImpl2<R, A, B>* clone() const override { return new UT_MemFunHandler2(myObject, myMember); }

private:
    O myObject;
    M myMember;
};

/// A callable of one argument that owns its handler.
template <typename R, typename A>
class UT_Functor1
{
public:
    using Impl = UT_FunctorImpl1<R, A>;

    /// The empty functor.
    UT_Functor1() noexcept = default;
    /// A functor holding a copy of the callable.
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, UT_Functor1> && std::is_invocable_r_v<R, const std::decay_t<F>&, A>)
    UT_Functor1(const F& f) : myImpl(new UT_FunctorHandler1<R, A, std::decay_t<F>>(f))
    {
    }
    /// Takes over a heap handler.
    explicit UT_Functor1(Impl* impl) noexcept : myImpl(impl) {}
    UT_Functor1(const UT_Functor1& other) : myImpl(other.myImpl ? other.myImpl->clone() : nullptr) {}
    UT_Functor1(UT_Functor1&& other) noexcept : myImpl(std::exchange(other.myImpl, nullptr)) {}
    ~UT_Functor1()
    {
        delete myImpl;
        myImpl = nullptr;
    }

    /// The handler is destroyed, then the destination takes a clone of the source's (nothing
    /// for the functor itself).
    UT_Functor1& operator=(const UT_Functor1& other)
    {
        if (this == &other)
            return *this;
        delete myImpl;
        myImpl = nullptr;
        myImpl = other.myImpl ? other.myImpl->clone() : nullptr;
        return *this;
    }
    UT_Functor1& operator=(UT_Functor1&& other) noexcept
    {
        if (this != &other)
        {
            delete myImpl;
            myImpl = std::exchange(other.myImpl, nullptr);
        }
        return *this;
    }

    R operator()(A a) const { return myImpl->invoke(std::forward<A>(a)); }

    bool isEmpty() const noexcept { return myImpl == nullptr; }
    /// The handler (null for the empty functor); it stays owned by the functor.
    const Impl* impl() const noexcept { return myImpl; }

private:
    Impl* myImpl = nullptr;
};

/// A callable of two arguments that owns its handler.
template <typename R, typename A, typename B>
class UT_Functor2
{
public:
    using Impl = UT_FunctorImpl2<R, A, B>;

    UT_Functor2() noexcept = default;
    /// A functor holding a copy of the callable (a lambda or a function pointer).
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, UT_Functor2> &&
                 std::is_invocable_r_v<R, const std::decay_t<F>&, A, B>)
    UT_Functor2(const F& f) : myImpl(new UT_FunctorHandler2<R, A, B, std::decay_t<F>>(f))
    {
    }
    /// A functor calling (object->*member)(a, b).
    template <typename O, typename M>
        requires std::is_member_function_pointer_v<M>
    UT_Functor2(O object, M member) : myImpl(new UT_MemFunHandler2<R, A, B, O, M>(object, member))
    {
    }
    explicit UT_Functor2(Impl* impl) noexcept : myImpl(impl) {}
    UT_Functor2(const UT_Functor2& other) : myImpl(other.myImpl ? other.myImpl->clone() : nullptr) {}
    UT_Functor2(UT_Functor2&& other) noexcept : myImpl(std::exchange(other.myImpl, nullptr)) {}
    ~UT_Functor2()
    {
        delete myImpl;
        myImpl = nullptr;
    }

    UT_Functor2& operator=(const UT_Functor2& other)
    {
        if (this == &other)
            return *this;
        delete myImpl;
        myImpl = nullptr;
        myImpl = other.myImpl ? other.myImpl->clone() : nullptr;
        return *this;
    }
    UT_Functor2& operator=(UT_Functor2&& other) noexcept
    {
        if (this != &other)
        {
            delete myImpl;
            myImpl = std::exchange(other.myImpl, nullptr);
        }
        return *this;
    }

    R operator()(A a, B b) const { return myImpl->invoke(std::forward<A>(a), std::forward<B>(b)); }

    bool isEmpty() const noexcept { return myImpl == nullptr; }
    const Impl* impl() const noexcept { return myImpl; }

private:
    Impl* myImpl = nullptr;
};
