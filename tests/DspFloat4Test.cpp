// The four-lane type: its SSE and portable forms must agree bit for bit with
// each other and with plain float arithmetic, or the four-voice renderer would
// drift from the per-voice fallback.

#include "voice/dsp/Float4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Raw bits, so NaN lanes and signed zeros compare exactly.
uint32_t bitsOf (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// Builds a float from a bit pattern, used for integer and shift inputs.
float floatOf (uint32_t u)
{
    float x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}

// Ordinary values mixed with the awkward ones: signed zeros, denormals,
// infinities, NaN.
std::vector<float> sampleValues()
{
    // Fifteen fixed values, including signed zeros, denormals (±1e-40), the largest floats,
    // infinities and NaN.
    std::vector<float> v = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, -32.0f, 32.0f, 1e-40f, -1e-40f,
                             FLT_MAX, -FLT_MAX, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> wide (-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> narrow (-2.0f, 2.0f);
    // Alternates narrow and wide random values.
    for (int i = 0; i < 200; ++i)
        v.push_back (i % 2 ? wide (rng) : narrow (rng));
    return v;
}

template <typename V>
V lanes (const std::vector<float>& v, size_t start)
{
    // Indices wrap around the vector, so any start gives four lanes.
    return V::fromLanes (v[start % v.size()], v[(start + 1) % v.size()], v[(start + 2) % v.size()], v[(start + 3) % v.size()]);
}

template <typename V>
class DspFloat4Test : public ::testing::Test {};

#if VORLIN_HAS_SSE2
using Float4Types = ::testing::Types<DSP::Float4Scalar, DSP::Float4Sse>;
#else
using Float4Types = ::testing::Types<DSP::Float4Scalar>;
#endif
TYPED_TEST_SUITE (DspFloat4Test, Float4Types);

TYPED_TEST (DspFloat4Test, LayoutAndLaneAccess)
{
    using V = TypeParam;
    // Both forms must fill exactly one 16-byte aligned register.
    static_assert (sizeof (V) == 16 && alignof (V) == 16, "one 128-bit register");

    alignas (16) float in[4] = { 1.0f, -2.0f, 3.5f, 1e-3f };
    alignas (16) float out[4] = {};
    V x = V::load (in);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (x.get (i), in[i]);

    x.set (2, 9.0f);
    x.store (out);
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[1], -2.0f);
    EXPECT_EQ (out[2], 9.0f);
    EXPECT_EQ (out[3], 1e-3f);

    float unaligned[5] = {};
    // Storing at offset 1 must leave unaligned[0] untouched.
    V (4.0f).storeUnaligned (unaligned + 1);
    EXPECT_EQ (unaligned[0], 0.0f);
    EXPECT_EQ (V::loadUnaligned (unaligned + 1).get (3), 4.0f);

    // Default construction must give +0.0 in every lane, all bits clear.
    V zero {};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bitsOf (zero.get (i)), 0u);
}

TYPED_TEST (DspFloat4Test, ArithmeticMatchesScalarFloatBitForBit)
{
    using V = TypeParam;
    const auto values = sampleValues();

    for (size_t s = 0; s < values.size(); ++s)
    {
        const V a = lanes<V> (values, s);
        // Another start index pairs each lane with a different value, covering division by zero
        // and infinity minus infinity.
        const V b = lanes<V> (values, s * 7 + 3);
        // sqrt of negative lanes yields NaN, which must match the scalar NaN bits too.
        const V sum = a + b, diff = a - b, prod = a * b, quot = a / b, root = DSP::sqrt (a);

        for (int i = 0; i < 4; ++i)
        {
            const float x = a.get (i), y = b.get (i);
            EXPECT_EQ (bitsOf (sum.get (i)), bitsOf (x + y)) << x << " + " << y;
            EXPECT_EQ (bitsOf (diff.get (i)), bitsOf (x - y)) << x << " - " << y;
            EXPECT_EQ (bitsOf (prod.get (i)), bitsOf (x * y)) << x << " * " << y;
            EXPECT_EQ (bitsOf (quot.get (i)), bitsOf (x / y)) << x << " / " << y;
            EXPECT_EQ (bitsOf (root.get (i)), bitsOf (std::sqrt (x))) << "sqrt " << x;
        }
    }
}

TYPED_TEST (DspFloat4Test, ComparisonsGiveFullMasksAndSelectPicksPerLane)
{
    using V = TypeParam;
    // A NaN lane makes every comparison false.
    const V a = V::fromLanes (1.0f, 2.0f, 3.0f, std::numeric_limits<float>::quiet_NaN());
    const V b = V::fromLanes (2.0f, 2.0f, 1.0f, 0.0f);

    struct Case { const char* name; V mask; bool expect[4]; };
    const Case cases[] = {
        { "lessThan",     DSP::lessThan (a, b),     { true, false, false, false } },
        { "lessEqual",    DSP::lessEqual (a, b),    { true, true, false, false } },
        { "greaterThan",  DSP::greaterThan (a, b),  { false, false, true, false } },
        { "greaterEqual", DSP::greaterEqual (a, b), { false, true, true, false } },
    };

    for (const auto& c : cases)
    {
        const V picked = DSP::select (c.mask, V (10.0f), V (-10.0f));
        for (int i = 0; i < 4; ++i)
        {
            // Masks are all ones or all zeros per lane, as select needs.
            EXPECT_EQ (bitsOf (c.mask.get (i)), c.expect[i] ? 0xFFFFFFFFu : 0u) << c.name << " lane " << i;
            EXPECT_EQ (picked.get (i), c.expect[i] ? 10.0f : -10.0f) << c.name << " lane " << i;
        }
    }
}

TYPED_TEST (DspFloat4Test, MinMaxAbsAndIntegerConversions)
{
    using V = TypeParam;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const V a = V::fromLanes (-3.0f, 5.0f, nan, -0.0f);

    // The bound given second wins against NaN: clamps rely on it.
    const V lo = DSP::min (a, V (1.0f));
    const V hi = DSP::max (a, V (1.0f));
    EXPECT_EQ (lo.get (0), -3.0f);
    EXPECT_EQ (lo.get (1), 1.0f);
    // Lane 2 is NaN, so both min and max return 1.
    EXPECT_EQ (lo.get (2), 1.0f);
    EXPECT_EQ (hi.get (0), 1.0f);
    EXPECT_EQ (hi.get (1), 5.0f);
    EXPECT_EQ (hi.get (2), 1.0f);

    const V m = DSP::abs (a);
    EXPECT_EQ (m.get (0), 3.0f);
    // abs clears the sign bit, so -0.0 becomes +0.0.
    EXPECT_EQ (bitsOf (m.get (3)), 0u);
    EXPECT_TRUE (std::isnan (m.get (2)));

    // Truncation toward zero: 2.9 gives 2 and -2.9 gives -2; the result is the integer's bits
    // stored in the float lane.
    const V t = DSP::truncateToIntBits (V::fromLanes (2.9f, -2.9f, -126.0f, 1e9f));
    EXPECT_EQ (int32_t (bitsOf (t.get (0))), 2);
    EXPECT_EQ (int32_t (bitsOf (t.get (1))), -2);
    EXPECT_EQ (int32_t (bitsOf (t.get (2))), -126);
    EXPECT_EQ (int32_t (bitsOf (t.get (3))), 1000000000);

    // Lanes hold integer bit patterns: the bits of 1.0f read as the integer 1065353216, and
    // 16777217 = 2^24 + 1, which has no float and rounds to 2^24.
    const V c = DSP::convertIntBits (V::fromLanes (floatOf (5u), floatOf (uint32_t (-7)), floatOf (0x3F800000u), floatOf (16777217u)));
    EXPECT_EQ (c.get (0), 5.0f);
    EXPECT_EQ (c.get (1), -7.0f);
    EXPECT_EQ (c.get (2), 1065353216.0f);
    EXPECT_EQ (c.get (3), 16777216.0f); // rounds to nearest, like a scalar int-to-float
}

TYPED_TEST (DspFloat4Test, ShiftsAreLogicalAndTransposeSwapsRowsAndColumns)
{
    using V = TypeParam;
    const V x = V::fromLanes (floatOf (0x80000001u), floatOf (0xFFFFFFFFu), floatOf (1u), floatOf (0x40000000u));
    const V left = DSP::shiftLeftBits<1> (x), right = DSP::shiftRightBits<1> (x);
    const uint32_t expectLeft[] = { 2u, 0xFFFFFFFEu, 2u, 0x80000000u };
    // Right shifts fill with zeros: 0x80000001 >> 1 is 0x40000000.
    const uint32_t expectRight[] = { 0x40000000u, 0x7FFFFFFFu, 0u, 0x20000000u }; // no sign fill
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (bitsOf (left.get (i)), expectLeft[i]);
        EXPECT_EQ (bitsOf (right.get (i)), expectRight[i]);
    }

    V rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = V::fromLanes (float (10 * r), float (10 * r + 1), float (10 * r + 2), float (10 * r + 3));
    // Transposes in place: lane c of row r becomes lane r of row c.
    DSP::transpose (rows[0], rows[1], rows[2], rows[3]);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (rows[r].get (c), float (10 * c + r));
}

#if VORLIN_HAS_SSE2
// The fallback is only worth having if it is a drop-in: every operation gives
// the SSE form's bits, special values included.
TEST (DspFloat4Portable, AgreesWithSseOnEveryOperation)
{
    using S = DSP::Float4Sse;
    using P = DSP::Float4Scalar;
    const auto values = sampleValues();

    // Requires the two forms to give identical bits in all four lanes.
    auto expectSame = [] (const S& s, const P& p, const char* name, size_t at)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (bitsOf (s.get (i)), bitsOf (p.get (i))) << name << " at " << at << " lane " << i;
    };

    for (size_t k = 0; k < values.size(); ++k)
    {
        // A different step for b pairs each lane with other values than in the typed test.
        const S sa = lanes<S> (values, k), sb = lanes<S> (values, k * 5 + 1);
        const P pa = lanes<P> (values, k), pb = lanes<P> (values, k * 5 + 1);

        expectSame (sa + sb, pa + pb, "+", k);
        expectSame (sa - sb, pa - pb, "-", k);
        expectSame (sa * sb, pa * pb, "*", k);
        expectSame (sa / sb, pa / pb, "/", k);
        expectSame (DSP::min (sa, sb), DSP::min (pa, pb), "min", k);
        expectSame (DSP::max (sa, sb), DSP::max (pa, pb), "max", k);
        expectSame (DSP::lessThan (sa, sb), DSP::lessThan (pa, pb), "<", k);
        expectSame (DSP::lessEqual (sa, sb), DSP::lessEqual (pa, pb), "<=", k);
        expectSame (DSP::greaterThan (sa, sb), DSP::greaterThan (pa, pb), ">", k);
        expectSame (DSP::greaterEqual (sa, sb), DSP::greaterEqual (pa, pb), ">=", k);
        expectSame (DSP::bitAnd (sa, sb), DSP::bitAnd (pa, pb), "and", k);
        expectSame (DSP::bitOr (sa, sb), DSP::bitOr (pa, pb), "or", k);
        expectSame (DSP::bitAndNot (sa, sb), DSP::bitAndNot (pa, pb), "andnot", k);
        expectSame (DSP::select (DSP::lessThan (sa, sb), sa, sb), DSP::select (DSP::lessThan (pa, pb), pa, pb), "select", k);
        expectSame (DSP::abs (sa), DSP::abs (pa), "abs", k);
        expectSame (DSP::convertIntBits (sa), DSP::convertIntBits (pa), "convertIntBits", k);

        expectSame (DSP::sqrt (sa), DSP::sqrt (pa), "sqrt", k);
        expectSame (DSP::bitXor (sa, sb), DSP::bitXor (pa, pb), "xor", k);
        expectSame (DSP::shiftLeftBits<13> (sa), DSP::shiftLeftBits<13> (pa), "shl", k);
        expectSame (DSP::shiftRightBits<17> (sa), DSP::shiftRightBits<17> (pa), "shr", k);

        // Truncation is defined inside the int32 range only.
        const S st = DSP::min (DSP::max (sa, S (-2e9f)), S (2e9f));
        // The same clamp for the portable form, keeping both inside the int32 range before
        // truncation.
        const P pt = DSP::min (DSP::max (pa, P (-2e9f)), P (2e9f));
        expectSame (DSP::truncateToIntBits (st), DSP::truncateToIntBits (pt), "truncate", k);
    }
}
#endif

} // namespace
