// Scalar math: wrappers of the C library's functions, minimum, maximum and
// clamping across mixed types, the comparison tolerance per floating type, a
// linear ramp, a quadratic solver with its root picker, decimal integer texts
// and TFloatRect.
//
// Scalars are passed by const reference; a result has the type of the first
// parameter. Angles are radians.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>

#include "include/string/str_class.h"

namespace BasicMath {

template <class T>
T sqr(T const& x)
{
    return x * x;
}

template <std::floating_point T>
T vabs(T const& x)
{
    if constexpr (std::same_as<T, float>)
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFFu);
    else
        return std::fabs(x);
}

// The float forms compute in double and round once at the end.
template <class T>
T vsin(T const& x)
{
    return static_cast<T>(std::sin(static_cast<double>(x)));
}

template <class T>
T vcos(T const& x)
{
    return static_cast<T>(std::cos(static_cast<double>(x)));
}

template <class T>
T vtan(T const& x)
{
    return static_cast<T>(std::tan(static_cast<double>(x)));
}

template <class T>
T vsqrt(T const& x)
{
    return static_cast<T>(std::sqrt(static_cast<double>(x)));
}

template <class T>
T vatan2(T const& y, T const& x)
{
    return static_cast<T>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

template <class T, class E>
T vpow(T const& x, E const& y)
{
    return static_cast<T>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

// b is converted to a's type before the comparison, so an int compared with
// an unsigned is compared unsigned. A tie gives b.
template <class A, class B>
A vmax(A const& a, B const& b)
{
    A const other = static_cast<A>(b);
    return a > other ? a : other;
}

template <class A, class B>
A vmin(A const& a, B const& b)
{
    A const other = static_cast<A>(b);
    return other > a ? a : other;
}

// The bounds are converted to x's type first; a NaN x comes back unchanged.
// A bound may be any type that converts to T (a string list gives its count).
template <class T, class L, class H>
T clamped(T const& x, L const& lo, H const& hi)
{
    T const low = static_cast<T>(lo);
    T const high = static_cast<T>(hi);
    if (low > x)
        return low;
    if (x > high)
        return high;
    return x;
}

template <std::floating_point T>
constexpr T getError();

template <>
constexpr double getError<double>()
{
    return 1e-12;
}

template <>
constexpr float getError<float>()
{
    return 1e-6f;
}

// 0 .. 1 across lo .. hi; 0.5 when the range is empty or reversed.
template <class T>
T linearStep(T const& x, T const& lo, T const& hi)
{
    if (lo >= hi)
        return T(0.5);
    return clamped((x - lo) / (hi - lo), 0, 1);
}

// Real roots of a x^2 + b x + c = 0 in roots[0] and roots[1]; returns their
// number. A negative discriminant is tested first, also for a nearly 0.
template <class T>
unsigned char solveSqrEquation(T const& a, T const& b, T const& c, T* roots)
{
    T const discriminant = b * b - a * 4 * c;
    if (discriminant < 0)
        return 0;
    if (vabs(a) <= getError<T>()) {
        if (vabs(b) <= getError<T>())
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    T const s = vsqrt(discriminant);
    roots[0] = (-b - s) / (2 * a);
    roots[1] = (s - b) / (2 * a);
    return roots[0] == roots[1] ? 1 : 2;
}

// The smaller non-negative root when there is one; of two negative roots the
// second, so the caller tests the sign.
template <class T>
T smallestPositiveResult(T const* roots, unsigned char count)
{
    if (count == 1)
        return roots[0];
    T const r0 = roots[0];
    T const r1 = roots[1];
    if (r0 < r1 && r0 >= 0)
        return r0;
    if (r1 < r0 && r1 >= 0)
        return r1;
    if (r0 >= 0)
        return r0;
    return r1;
}

// The same decimal texts as the CString constructors from integers.
template <std::signed_integral T, std::unsigned_integral UT>
CString int2str(T value)
{
    char buffer[256];
    buffer[255] = 0;
    return CString(writeSignedDigits<T, UT>(value, buffer + 255));
}

template <std::unsigned_integral UT>
CString uint2str(UT value)
{
    char buffer[256];
    buffer[255] = 0;
    return CString(writeUnsignedDigits<UT>(value, buffer + 255));
}

// A screen region; `top` is the smaller y.
struct TFloatRect {
    TFloatRect(float left, float top, float right, float bottom)
        : left(left), top(top), right(right), bottom(bottom)
    {
    }

    float aspect() const { return (right - left) / (bottom - top); }
    // Borders included.
    bool contains(float const* point) const
    {
        return left <= point[0] && point[0] <= right && top <= point[1] && point[1] <= bottom;
    }

    float left;
    float top;
    float right;
    float bottom;
};

}  // namespace BasicMath
