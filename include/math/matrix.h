// Matrix math on raw arrays in OpenGL's layout: a 4x4 matrix is 16 elements
// in column-major order (row r, column c at 4c + r) with the translation in
// elements 12 to 14; a 3x3 matrix is 9 elements (row r, column c at 3c + r).
//
// An axis system is a 4x4 matrix whose columns 0 to 2 are unit axes and whose
// column 3 is the origin, with elements 3, 7 and 11 at 0 and 15 at 1.
// The output comes last and must not be one of the inputs.
#pragma once

#include <cmath>

#include "include/math/basic.h"
#include "include/math/vector.h"

namespace MatrixMath {

template <class T>
void swp(T& a, T& b)
{
    T const t = a;
    a = b;
    b = t;
}

// Unrolled forms. Row and column counters run from n down to 1.

// n x n identity, one element at a time.
template <class T, unsigned n, unsigned i, unsigned j>
struct MQEye {
    static void perform(T* m)
    {
        m[(j - 1) * n + (i - 1)] = T(i == j ? 1 : 0);
        if constexpr (i > 1)
            MQEye<T, n, i - 1, j>::perform(m);
        else if constexpr (j > 1)
            MQEye<T, n, n, j - 1>::perform(m);
    }
};

// Swaps k elements of a and b at a stride of n.
template <class T, unsigned n, unsigned k>
struct MQSwap {
    static void perform(T* a, T* b)
    {
        swp(a[0], b[0]);
        if constexpr (k > 1)
            MQSwap<T, n, k - 1>::perform(a + n, b + n);
    }
};

template <class A, class B, unsigned n, unsigned i, unsigned j>
struct MQTranspose {
    static void perform(A const* a, B* out)
    {
        out[(j - 1) * n + (i - 1)] = static_cast<B>(a[(i - 1) * n + (j - 1)]);
        if constexpr (i > 1)
            MQTranspose<A, B, n, i - 1, j>::perform(a, out);
        else if constexpr (j > 1)
            MQTranspose<A, B, n, n, j - 1>::perform(a, out);
    }
};

template <class T>
void __eye(T* m, unsigned n)
{
    for (unsigned c = 0; c < n; ++c)
        for (unsigned r = 0; r < n; ++r)
            m[c * n + r] = T(r == c ? 1 : 0);
}

template <class T, unsigned n>
void __eye(T* m)
{
    MQEye<T, n, n, n>::perform(m);
}

template <class T>
void __eye4(T* m)
{
    __eye<T, 4u>(m);
}

template <class S, class D>
void __copy9(S const* src, D* dst)
{
    VectorMath::QCopy<S, D, 9>::perform(src, dst);
}

template <class S, class D>
void __copy11(S const* src, D* dst)
{
    VectorMath::QCopy<S, D, 11>::perform(src, dst);
}

template <class S, class D>
void __copy16(S const* src, D* dst)
{
    VectorMath::QCopy<S, D, 16>::perform(src, dst);
}

// m applied to the point (v, 1).
template <class M, class V, class O>
void __transform(M const* m, V const* v, O* out)
{
    for (unsigned r = 0; r < 3; ++r)
        out[r] = static_cast<O>(m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r]);
}

// m applied to the direction v: no translation.
template <class M, class V, class O>
void __rotate(M const* m, V const* v, O* out)
{
    for (unsigned r = 0; r < 3; ++r)
        out[r] = static_cast<O>(m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2]);
}

template <class A, class V, class O>
void __mult331(A const* a, V const* v, O* out)
{
    for (unsigned r = 0; r < 3; ++r)
        out[r] = static_cast<O>(a[r] * v[0] + a[3 + r] * v[1] + a[6 + r] * v[2]);
}

// Column j of out = a times column j of b.
template <class A, class B, class O>
void __mult3(A const* a, B const* b, O* out)
{
    for (unsigned j = 0; j < 3; ++j)
        __mult331(a, b + 3 * j, out + 3 * j);
}

template <class A, class V, class O>
void __mult441(A const* a, V const* v, O* out)
{
    for (unsigned r = 0; r < 4; ++r)
        out[r] = static_cast<O>(a[r] * v[0] + a[4 + r] * v[1] + a[8 + r] * v[2] + a[12 + r] * v[3]);
}

template <class A, class B, class O>
void __mult4(A const* a, B const* b, O* out)
{
    for (unsigned j = 0; j < 4; ++j)
        __mult441(a, b + 4 * j, out + 4 * j);
}

template <class A, class B, unsigned n>
void __transpose(A const* a, B* out)
{
    MQTranspose<A, B, n, n, n>::perform(a, out);
}

// Swaps rows i and j of a matrix of `rows` rows and `columns` columns.
template <class T, unsigned rows, unsigned columns>
void __swapRows(T* m, unsigned i, unsigned j)
{
    MQSwap<T, rows, columns>::perform(m + i, m + j);
}

// Inverse of an axis system (R, t): (R transposed, -R transposed t). Assumes
// the 3x3 part is orthonormal.
template <class M, class O>
void __invertSystem(M const* m, O* out)
{
    for (unsigned i = 0; i < 3; ++i) {
        out[4 * i] = static_cast<O>(m[i]);
        out[4 * i + 1] = static_cast<O>(m[4 + i]);
        out[4 * i + 2] = static_cast<O>(m[8 + i]);
        out[4 * i + 3] = O(0);
    }
    __rotate(out, m + 12, out + 12);
    VectorMath::_multiply(out + 12, -1);
    out[15] = O(1);
}

// General inverse by elimination on [m | identity]; false when m is singular.
// The pivot of a column is the first row at or below the diagonal whose entry
// exceeds the float tolerance in magnitude. out is unchanged when a column has
// no pivot.
template <class A, class B, unsigned n>
bool __invertMatrix(A const* m, B* out)
{
    constexpr unsigned width = 2 * n;
    float w[n * width];
    auto at = [&w](unsigned r, unsigned c) -> float& { return w[c * n + r]; };
    for (unsigned c = 0; c < n; ++c)
        for (unsigned r = 0; r < n; ++r) {
            at(r, c) = static_cast<float>(m[c * n + r]);
            at(r, n + c) = r == c ? 1.0f : 0.0f;
        }

    for (unsigned q = 0; q < n; ++q) {
        unsigned r = q;
        while (r < n && !(BasicMath::vabs(at(r, q)) > BasicMath::getError<float>()))
            ++r;
        if (r == n)
            return false;
        if (r != q)
            __swapRows<float, n, width>(w, r, q);
        for (unsigned s = q + 1; s < n; ++s) {
            float const f = at(s, q) / at(q, q);
            for (unsigned k = q + 1; k < width; ++k)
                at(s, k) -= at(q, k) * f;
            at(s, q) = 0;
        }
    }

    for (unsigned i = 0; i < n * n; ++i)
        out[i] = B(0);
    for (unsigned p = 0; p < n; ++p)
        for (unsigned s = n; s-- > 0;) {
            float sum = 0;
            for (unsigned c = s; c < n; ++c)
                sum += at(s, c) * static_cast<float>(out[p * n + c]);
            if (at(s, s) == 0)
                return false;
            out[p * n + s] = static_cast<B>((at(s, n + p) - sum) / at(s, s));
        }
    return true;
}

template <class A, class B>
bool __invertMatrix4(A const* m, B* out)
{
    return __invertMatrix<A, B, 4u>(m, out);
}

namespace detail {

// Columns 0 to 2 of an axis system whose axis k is d, built from the
// auxiliary vector h; the columns are normalised without a guard.
template <class D, class O>
void fillAxes(D const* d, D const* h, unsigned char k, O* out)
{
    unsigned const next = (k + 1) % 3;
    unsigned const last = (k + 2) % 3;
    D hxd[3];
    VectorMath::_cross(h, d, hxd);
    VectorMath::_copy3(d, out + 4 * k);
    VectorMath::_copy3(hxd, out + 4 * last);
    VectorMath::_cross(d, hxd, out + 4 * next);
    for (unsigned c = 0; c < 3; ++c)
        VectorMath::_normalize(out + 4 * c);
}

template <class O>
bool axesFinite(O const* out)
{
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned r = 0; r < 3; ++r)
            if (!std::isfinite(out[4 * c + r]))
                return false;
    return true;
}

}  // namespace detail

// Axis system at p whose axis k (0, 1 or 2) is the unit direction of d.
// Axis k + 2 (mod 3) is h x d and axis k + 1 is d x (h x d), with the
// auxiliary h = (|d[1]| + 1, d[2], d[0]); the system is mirrored (its 3x3
// part has determinant -1). For the directions that are parallel to their own
// h that rule has no axes, and the unit vector along the smallest component
// of d stands in for h; every other direction gets the rule's axes unchanged.
template <class P, class D, class O>
void __makeAxisSystem(P const* p, D const* d, unsigned char k, O* out)
{
    D const h[3] = {BasicMath::vabs(d[1]) + 1, d[2], d[0]};
    detail::fillAxes(d, h, k, out);
    if (!detail::axesFinite(out) && std::isfinite(d[0] + d[1] + d[2]) && VectorMath::_dot(d) > 0) {
        unsigned smallest = 0;
        for (unsigned i = 1; i < 3; ++i)
            if (BasicMath::vabs(d[i]) < BasicMath::vabs(d[smallest]))
                smallest = i;
        D fallback[3] = {0, 0, 0};
        fallback[smallest] = 1;
        detail::fillAxes(d, fallback, k, out);
    }
    VectorMath::_copy3(p, out + 12);
    out[3] = out[7] = out[11] = O(0);
    out[15] = O(1);
}

// b applied first, then a.
template <class T>
void __transformSystem(T const* a, T const* b, T* out)
{
    for (unsigned c = 0; c < 3; ++c) {
        __rotate(a, b + 4 * c, out + 4 * c);
        out[4 * c + 3] = T(0);
    }
    __transform(a, b + 12, out + 12);
    out[15] = T(1);
}

}  // namespace MatrixMath
