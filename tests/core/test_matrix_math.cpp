/*
 * Checks the matrix routines on small 3x3 and 4x4 cases. Matrices are flat arrays stored column by
 * column, so element (row, column) of a 4x4 matrix is m[4 * column + row] and a translation sits
 * at 12 to 14. Results are compared with a table or an identity through expectNearMatrix, while
 * expectMirroredSystem checks the properties an axis system must have for a general direction.
 * Several cases mix float and double between input and output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "include/math/matrix.h"

namespace {

using namespace MatrixMath;

// A tolerance of 0 demands equal values, though -0 still matches 0; a NaN fails at any tolerance.
template <class T>
void expectNearMatrix(T const* actual, T const* expected, unsigned count, double tolerance)
{
    for (unsigned i = 0; i < count; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

template <class T>
double determinant3(T const* m)
{
    // Columns at 0, 4, 8 of a 4x4 matrix.
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// Columns 0 to 2 orthonormal with determinant -1, axis k along d, origin p.
template <class T>
void expectMirroredSystem(T const* m, T const* p, T const* d, unsigned k, double tolerance)
{
    // Covers the nine pairs of axes: a column with itself must give 1, with another column 0.
    for (unsigned a = 0; a < 3; ++a) {
        for (unsigned b = 0; b < 3; ++b) {
            double const dot = VectorMath::_dot(m + 4 * a, m + 4 * b);
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, tolerance) << "axes " << a << " " << b;
        }
    }
    // Orthonormal columns leave 1 or -1 as the determinant; -1 means a left-handed system.
    EXPECT_NEAR(determinant3(m), -1.0, tolerance);
    // d need not have unit length, so it is normalised before the comparison with axis k.
    double const length = std::sqrt(static_cast<double>(VectorMath::_dot(d)));
    for (unsigned r = 0; r < 3; ++r) {
        EXPECT_NEAR(m[4 * k + r], d[r] / length, tolerance);
        EXPECT_EQ(m[12 + r], p[r]);
        EXPECT_EQ(m[4 * r + 3], T(0));
    }
    EXPECT_EQ(m[15], T(1));
}

TEST(MatrixMath, InvertMatrix)
{
    float identity[16];
    __eye4(identity);
    float out[16];
    ASSERT_TRUE(__invertMatrix4(identity, out));
    expectNearMatrix(out, identity, 16, 0);

    // A zero column has no pivot: false and out unchanged.
    float singular[16];
    __eye4(singular);
    singular[8] = singular[9] = singular[10] = singular[11] = 0;
    float untouched[16];
    for (float& e : untouched)
        e = 42;
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's argument.
    EXPECT_FALSE((__invertMatrix<float, float, 4u>(singular, untouched)));
    for (float e : untouched)
        EXPECT_EQ(e, 42.0f);

    // The first pivot candidate, 1e-7, is skipped for the next row above 1e-6.
    float tiny[16] = {1e-7f, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(__invertMatrix4(tiny, out));
    float product[16];
    __mult4(tiny, out, product);
    expectNearMatrix(product, identity, 16, 1e-6);

    // With no other candidate, a pivot of 1e-7 counts as singular.
    float scaledSmall[16];
    __eye4(scaledSmall);
    scaledSmall[0] = 1e-7f;
    // This matrix has an inverse on paper. The pivot limit is absolute, not relative to the other
    // elements, so the scale of the input matters.
    EXPECT_FALSE(__invertMatrix4(scaledSmall, out));

    // Scale and translation.
    float const affine[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    // The inverse translation is the negated one divided by the scales: -1/2, -2/4, -3/8.
    float const expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1};
    ASSERT_TRUE(__invertMatrix4(affine, out));
    expectNearMatrix(out, expected, 16, 1e-7);
}

TEST(MatrixMath, InvertSystemUndoesTheSystem)
{
    double const angle = 0.3;
    double const c = std::cos(angle), s = std::sin(angle);
    double const system[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 5, -2, 7, 1};
    double inverse[16];
    __invertSystem(system, inverse);
    double both[16];
    __transformSystem(inverse, system, both);
    double identity[16];
    __eye4(identity);
    expectNearMatrix(both, identity, 16, 1e-12);
    __transformSystem(system, inverse, both);
    expectNearMatrix(both, identity, 16, 1e-12);

    float const floatSystem[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    double fromFloat[16];
    __invertSystem(floatSystem, fromFloat);
    // The rotation part is transposed. The input's columns dotted with its offset (1, 2, 3) give
    // (2, -1, 3), and the negative of that is the inverse's offset.
    double const expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1};
    expectNearMatrix(fromFloat, expected, 16, 0);
}

TEST(MatrixMath, MakeAxisSystemExamples)
{
    struct {
        unsigned char k;
        float d[3];
        float x[3], y[3], z[3];
    } const cases[] = {
        {1, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {0, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    float const p[3] = {7, 8, 9};
    for (auto const& c : cases) {
        float m[16];
        __makeAxisSystem(p, c.d, c.k, m);
        // int() makes the stream print a number; an unsigned char would come out as a control
        // character.
        SCOPED_TRACE(::testing::Message() << "k " << int(c.k));
        expectNearMatrix(m, c.x, 3, 0);
        expectNearMatrix(m + 4, c.y, 3, 0);
        expectNearMatrix(m + 8, c.z, 3, 0);
        expectMirroredSystem(m, p, c.d, c.k, 1e-6);
    }
}

TEST(MatrixMath, MakeAxisSystemIsMirroredForGeneralDirections)
{
    double const p[3] = {1, -2, 3};
    double const directions[][3] = {{0.3, -2, 5}, {-1, -1, -1}, {0, 0, 1}, {0, -1, 0}, {1e-3, 4, 0}};
    for (auto const& d : directions)
        for (unsigned char k = 0; k < 3; ++k) {
            float m[16];
            __makeAxisSystem(p, d, k, m);
            SCOPED_TRACE(::testing::Message() << d[0] << " " << d[1] << " " << d[2] << " k " << int(k));
            // expectMirroredSystem takes a single element type, so the double inputs are repeated
            // as floats. It compares the origin exactly, which works because 1, -2 and 3 have
            // exact float values.
            float const pf[3] = {1, -2, 3};
            float const df[3] = {float(d[0]), float(d[1]), float(d[2])};
            expectMirroredSystem(m, pf, df, k, 1e-6);
        }
}

// For d = (4, 1, 2) / 7 the auxiliary is (8, 2, 4) / 7 = 2d, so a cross product of the two
// vanishes and gives no direction for another axis. A NaN or a zero column would fail the
// orthonormality checks.
TEST(MatrixMath, MakeAxisSystemStaysFiniteWhereTheAuxiliaryIsParallel)
{
    // (4, 1, 2) / 7 equals half of its auxiliary (|d1| + 1, d2, d0).
    double const d[3] = {4.0 / 7, 1.0 / 7, 2.0 / 7};
    float const df[3] = {4.0f / 7, 1.0f / 7, 2.0f / 7};
    double const p[3] = {0, 0, 0};
    float const pf[3] = {0, 0, 0};
    for (unsigned char k = 0; k < 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "k " << int(k));
        double m[16];
        __makeAxisSystem(p, d, k, m);
        expectMirroredSystem(m, p, d, k, 1e-12);
        float mf[16];
        __makeAxisSystem(pf, df, k, mf);
        expectMirroredSystem(mf, pf, df, k, 1e-6);
    }
}

TEST(MatrixMath, TransformAddsTheTranslationRotateDoesNot)
{
    double const m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    float const v[3] = {1, 2, 3};
    double out[3];
    __transform(m, v, out);
    // The rotation turns (1, 2, 3) into (-2, 1, 3); adding (10, 20, 30) gives (8, 21, 33).
    double const moved[3] = {8, 21, 33};
    expectNearMatrix(out, moved, 3, 0);
    __rotate(m, v, out);
    double const turned[3] = {-2, 1, 3};
    expectNearMatrix(out, turned, 3, 0);
}

TEST(MatrixMath, ProductsTransposeAndRowSwap)
{
    float const a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // columns (1,2,3), (4,5,6), (7,8,9)
    float t[9];
    __transpose<float, float, 3u>(a, t);
    float const expectedT[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    expectNearMatrix(t, expectedT, 9, 0);

    float const v[3] = {1, 0, 2};
    float av[3];
    __mult331(a, v, av);
    // Column 0 plus twice column 2: (1 + 14, 2 + 16, 3 + 18).
    float const expectedAv[3] = {15, 18, 21};
    expectNearMatrix(av, expectedAv, 3, 0);

    float eye3[9];
    __eye(eye3, 3);
    float ae[9];
    __mult3(a, eye3, ae);
    expectNearMatrix(ae, a, 9, 0);
    float ta[9];
    __mult3(t, a, ta);  // a^T a: element (0, 0) is |column 0|^2
    // Settles the order of the factors too: a times its transpose would give 1 + 16 + 49 = 66
    // here.
    EXPECT_EQ(ta[0], 14.0f);
    EXPECT_EQ(ta[3], 32.0f);

    float m[16];
    for (unsigned i = 0; i < 16; ++i)
        m[i] = float(i);
    float const w[4] = {1, 1, 1, 1};
    float mw[4];
    __mult441(m, w, mw);
    // Row r adds r, r + 4, r + 8 and r + 12, which is 24 + 4r.
    float const rowSums[4] = {24, 28, 32, 36};
    expectNearMatrix(mw, rowSums, 4, 0);

    float wide[32];
    for (unsigned i = 0; i < 32; ++i)
        wide[i] = float(i);
    // Four rows by eight columns: rows 0 and 2 trade places in all eight columns, and row 1 must
    // stay as it was.
    __swapRows<float, 4u, 8u>(wide, 0, 2);
    for (unsigned c = 0; c < 8; ++c) {
        EXPECT_EQ(wide[4 * c], float(4 * c + 2));
        EXPECT_EQ(wide[4 * c + 2], float(4 * c));
        EXPECT_EQ(wide[4 * c + 1], float(4 * c + 1));
    }

    double copy[16];
    __copy16(m, copy);
    EXPECT_EQ(copy[15], 15.0);
    float eye[16];
    __eye<float, 4u>(eye);
    float runtimeEye[16];
    __eye(runtimeEye, 4);
    expectNearMatrix(eye, runtimeEye, 16, 0);
    // Comparing the two forms with each other would miss an error they share, so one diagonal and
    // one other element are checked directly.
    EXPECT_EQ(eye[5], 1.0f);
    EXPECT_EQ(eye[4], 0.0f);
}

}  // namespace
