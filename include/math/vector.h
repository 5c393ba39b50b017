// Vector math on raw arrays: a vector is a pointer to its first component and
// the number of components is in the operation's name (none: 3; a trailing 2,
// 4 or 6: that many; a trailing V: the template's count).
//
// The output comes last and must not be one of the operands: it is written
// component by component. Each result is converted to the output's element
// type. The y axis points up; angles are radians except the whole degrees of
// _sphereCoords.
#pragma once

#include <cmath>
#include <concepts>
#include <type_traits>

#include "include/math/basic.h"

namespace VectorMath {

template <class T>
concept Scalar = std::is_arithmetic_v<T>;

// Unrolled forms: each handles component 0 and recurses on the rest.
template <class A, class B, unsigned n>
struct QDot {
    static A perform(A const* a, B const* b)
    {
        return static_cast<A>(a[0] * b[0] + QDot<A, B, n - 1>::perform(a + 1, b + 1));
    }
};

template <class A, class B>
struct QDot<A, B, 1> {
    static A perform(A const* a, B const* b) { return static_cast<A>(a[0] * b[0]); }
};

template <class A, class B, class C, unsigned n>
struct QSub {
    static void perform(A const* a, B const* b, C* out)
    {
        out[0] = static_cast<C>(a[0] - b[0]);
        QSub<A, B, C, n - 1>::perform(a + 1, b + 1, out + 1);
    }
};

template <class A, class B, class C>
struct QSub<A, B, C, 0> {
    static void perform(A const*, B const*, C*) {}
};

template <class A, class B, unsigned n>
struct QCopy {
    static void perform(A const* a, B* out)
    {
        out[0] = static_cast<B>(a[0]);
        QCopy<A, B, n - 1>::perform(a + 1, out + 1);
    }
};

template <class A, class B>
struct QCopy<A, B, 0> {
    static void perform(A const*, B*) {}
};

// Three values; the default constructor leaves them unset.
template <class T>
struct CVec3 {
    CVec3() = default;
    CVec3(T const& value) : v{value, value, value} {}

    operator T*() { return v; }
    operator T const*() const { return v; }

    T v[3];
};

// --- setting and copying ---------------------------------------------------

template <class O, class A, class B>
void _v2(O* out, A const& a, B const& b)
{
    out[0] = static_cast<O>(a);
    out[1] = static_cast<O>(b);
}

// A pointer argument with a bool output gives whether the pointer is set.
template <class O, class A, class B, class C>
void _v3(O* out, A const& a, B const& b, C const& c)
{
    out[0] = static_cast<O>(a);
    out[1] = static_cast<O>(b);
    out[2] = static_cast<O>(c);
}

template <class O, class A, class B, class C, class D>
void _v4(O* out, A const& a, B const& b, C const& c, D const& d)
{
    out[0] = static_cast<O>(a);
    out[1] = static_cast<O>(b);
    out[2] = static_cast<O>(c);
    out[3] = static_cast<O>(d);
}

template <class O, Scalar S>
void _set(O* v, S const& s)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = static_cast<O>(s);
}

template <class O, Scalar S>
void _set4(O* v, S const& s)
{
    for (unsigned i = 0; i < 4; ++i)
        v[i] = static_cast<O>(s);
}

template <class T>
void _clear(T* v, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        v[i] = T(0);
}

template <class T>
void _clear(T* v)
{
    _clear(v, 3);
}

template <class T>
void _clear2(T* v)
{
    _clear(v, 2);
}

template <class S, class D>
void _copy2(S const* src, D* dst)
{
    QCopy<S, D, 2>::perform(src, dst);
}

template <class S, class D>
void _copy3(S const* src, D* dst)
{
    QCopy<S, D, 3>::perform(src, dst);
}

template <class S, class D>
void _copy4(S const* src, D* dst)
{
    QCopy<S, D, 4>::perform(src, dst);
}

template <class S, class D>
void _copy6(S const* src, D* dst)
{
    QCopy<S, D, 6>::perform(src, dst);
}

template <class S, class D>
void _copy(S const* src, D* dst, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = static_cast<D>(src[i]);
}

// 16 elements: a whole 4x4 matrix.
template <class S, class D>
void _copyV(S const* src, D* dst)
{
    QCopy<S, D, 16>::perform(src, dst);
}

// --- arithmetic --------------------------------------------------------------

template <class A, class B>
void _add(A* v, B const* w)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = static_cast<A>(v[i] + w[i]);
}

template <class A, class B, class O>
void _add(A const* a, B const* b, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>(a[i] + b[i]);
}

template <class A, Scalar S>
void _add(A* v, S const& s)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = static_cast<A>(v[i] + s);
}

template <class A, Scalar S, class O>
void _add(A const* src, S const& s, O* dst, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = static_cast<O>(src[i] + s);
}

template <class A, class B, class O>
void _add2(A const* a, B const* b, O* out)
{
    for (unsigned i = 0; i < 2; ++i)
        out[i] = static_cast<O>(a[i] + b[i]);
}

template <class A, class B, class O>
void _subtract(A const* a, B const* b, O* out)
{
    QSub<A, B, O, 3>::perform(a, b, out);
}

template <class A, class B>
void _subtract(A* v, B const* w)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = static_cast<A>(v[i] - w[i]);
}

template <class A, class B, class O>
void _subtractV(A const* a, B const* b, O* out)
{
    QSub<A, B, O, 4>::perform(a, b, out);
}

template <class A, Scalar S>
void _multiply(A* v, S const& s)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = static_cast<A>(v[i] * s);
}

template <class A, Scalar S, class O>
void _multiply(A const* v, S const& s, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>(v[i] * s);
}

template <class A, Scalar S, class O>
void _multiply2(A const* v, S const& s, O* out)
{
    for (unsigned i = 0; i < 2; ++i)
        out[i] = static_cast<O>(v[i] * s);
}

template <class A, Scalar S>
void _divide(A* v, S const& s)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = static_cast<A>(v[i] / s);
}

template <class A, Scalar S, class O>
void _divide(A const* v, S const& s, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>(v[i] / s);
}

// v += w * s
template <class A, class B, Scalar S>
void _multAdd(A* v, B const* w, S const& s)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = static_cast<A>(v[i] + w[i] * s);
}

// out = a + b * s
template <class A, class B, Scalar S, class O>
void _multAdd(A const* a, B const* b, S const& s, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>(a[i] + b[i] * s);
}

template <class A, class B, Scalar S, class O>
void _multAdd2(A const* a, B const* b, S const& s, O* out)
{
    for (unsigned i = 0; i < 2; ++i)
        out[i] = static_cast<O>(a[i] + b[i] * s);
}

// Component-wise product.
template <class A, class B, class O>
void _stretch(A const* a, B const* b, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>(a[i] * b[i]);
}

// --- products and lengths ----------------------------------------------------

// The result has the first operand's type.
template <class A, class B>
A _dot(A const* a, B const* b)
{
    return QDot<A, B, 3>::perform(a, b);
}

// Squared length.
template <class T>
T _dot(T const* v)
{
    return QDot<T, T, 3>::perform(v, v);
}

template <class A, class B, class O>
void _cross(A const* a, B const* b, O* out)
{
    out[0] = static_cast<O>(a[1] * b[2] - a[2] * b[1]);
    out[1] = static_cast<O>(a[2] * b[0] - a[0] * b[2]);
    out[2] = static_cast<O>(a[0] * b[1] - a[1] * b[0]);
}

template <class T>
T _length(T const* v)
{
    return BasicMath::vsqrt(_dot(v));
}

template <class T>
T _distance(T const* a, T const* b)
{
    T d[3];
    _subtract(a, b, d);
    return _length(d);
}

template <class T>
T _distance2(T const* a, T const* b)
{
    T const dx = a[0] - b[0];
    T const dy = a[1] - b[1];
    return BasicMath::vsqrt(dx * dx + dy * dy);
}

// No guard: a zero vector gives non-finite components.
template <class T>
void _normalize(T* v)
{
    _divide(v, _length(v));
}

// A vector whose squared length is NaN or not above the tolerance becomes (1, 0, 0).
template <class T>
void _normalize0(T* v)
{
    T const s2 = _dot(v);
    if (std::isnan(s2) || s2 <= BasicMath::getError<T>()) {
        _v3(v, 1, 0, 0);
        return;
    }
    _divide(v, BasicMath::vsqrt(s2));
}

// Scales v to length s; no guard.
template <class T, Scalar S>
void _setLen(T* v, S const& s)
{
    _multiply(v, s / _length(v));
}

template <class A, class O>
void _center(A const* a, A const* b, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>((a[i] + b[i]) / 2);
}

template <class A, class O>
void _center(A const* a, A const* b, A const* c, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>((a[i] + b[i] + c[i]) / 3);
}

// out = a + (b - a) * t
template <class A, class B, Scalar S, class O>
void _interpolate(A const* a, B const* b, S const& t, O* out)
{
    for (unsigned i = 0; i < 3; ++i)
        out[i] = static_cast<O>(a[i] + (b[i] - a[i]) * t);
}

template <class A, class B, Scalar S, class O>
void _interpolate2(A const* a, B const* b, S const& t, O* out)
{
    for (unsigned i = 0; i < 2; ++i)
        out[i] = static_cast<O>(a[i] + (b[i] - a[i]) * t);
}

// Cosine of the angle between a and b; no guard.
template <class T>
T _intensity(T const* a, T const* b)
{
    return _dot(a, b) / (_length(b) * _length(a));
}

// Signed distance of x from the plane through p with unit normal n.
template <class P, class N, class X>
N _planePointDistanceN(P const* p, N const* n, X const* x)
{
    return static_cast<N>(_dot(n, x) - _dot(n, p));
}

// Moves p along the ray from base to distance s from base; no guard.
template <class B, class P, Scalar S>
void _scaleAbsolute(B const* base, P* p, S const& s)
{
    P d[3];
    _subtract(p, base, d);
    P const length = _length(d);
    for (unsigned i = 0; i < 3; ++i)
        p[i] = static_cast<P>(base[i] + d[i] * s / length);
}

// Cubic Bezier point of the control points p0 .. p3; t runs 0 .. 1 from p0 to p3.
template <class T>
void _resolveNURBS(T const* p0, T const* p1, T const* p2, T const* p3, T const& t, T* out)
{
    T const u = 1 - t;
    for (unsigned i = 0; i < 3; ++i)
        out[i] = u * u * u * p0[i] + 3 * t * u * u * p1[i] + 3 * t * t * u * p2[i] + t * t * t * p3[i];
}

// Point on a sphere from whole degrees: y to the north pole, longitude 0 on
// +x and 90 on +z.
template <class R, class O>
void _sphereCoords(int const& longitude, int const& latitude, R const& r, O* out)
{
    double const pi = 3.141592653589793;
    double const lon = longitude * pi / 180;
    double const lat = latitude * pi / 180;
    out[0] = static_cast<O>(r * std::cos(lat) * std::cos(lon));
    out[1] = static_cast<O>(r * std::sin(lat));
    out[2] = static_cast<O>(r * std::cos(lat) * std::sin(lon));
}

// Direction (x, y) as a fraction of a full turn, clockwise with +y up:
// 0 on +y, 0.25 on +x, 0.5 on -y, 0.75 on -x; 0 for (0, 0).
template <class T>
T _angleOne(T const& x, T const& y)
{
    if (x == 0 && y == 0)
        return 0;
    T const halfPi = 1.5707963267948966;
    T quadrant;
    T p;
    T d;
    if (x >= 0 && y >= 0) {
        quadrant = 0;
        p = x;
        d = y;
    } else if (x > 0) {
        quadrant = 1;
        p = -y;
        d = x;
    } else if (y >= 0) {
        quadrant = 3;
        p = y;
        d = -x;
    } else {
        quadrant = 2;
        p = -x;
        d = -y;
    }
    return (quadrant + std::atan2(p, d) / halfPi) / 4;
}

// --- tests -------------------------------------------------------------------

template <class T>
bool _isNAN(T const* v)
{
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

// Some a[i] >= b[i].
template <class T>
bool _oneGreater(T const* a, T const* b)
{
    return a[0] >= b[0] || a[1] >= b[1] || a[2] >= b[2];
}

// Some b[i] >= a[i].
template <class T>
bool _oneLess(T const* a, T const* b)
{
    return b[0] >= a[0] || b[1] >= a[1] || b[2] >= a[2];
}

// Squared 4-component distance below s * s.
template <class T, Scalar S>
bool _similarV(T const* a, T const* b, S const& s)
{
    T d[4];
    _subtractV(a, b, d);
    return QDot<T, T, 4>::perform(d, d) < s * s;
}

template <class T, Scalar L, Scalar H>
void _clamp(T* v, L const& lo, H const& hi)
{
    for (unsigned i = 0; i < 3; ++i)
        v[i] = BasicMath::clamped(v[i], lo, hi);
}

}  // namespace VectorMath
