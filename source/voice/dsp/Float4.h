#pragma once

// Four floats in one 128-bit register: one lane per voice of a render group.
//
// Two implementations with one interface:
//   Float4Sse     SSE2 intrinsics (x86-64 always has them).
//   Float4Scalar  plain floats, lane by lane.
// Each operation is the same IEEE single-precision operation as the scalar
// code it stands in for, so a four-lane kernel gives, lane by lane, the bits
// a scalar loop would give. That only holds while the compiler keeps the
// operations as written: no -ffast-math, and no FMA contraction. Baseline
// x86-64 has no FMA, so a plain -O3 build is safe; a build for a CPU with FMA
// (-march=native, -mfma) must add -ffp-contract=off, or GCC fuses multiplies
// and adds differently in the scalar and the vector code.
//
// DSP::Float4 is the one the engine uses: Float4Sse where SSE2 exists,
// Float4Scalar otherwise or when VORLIN_FORCE_SCALAR_FLOAT4 is defined. The
// macro changes class layouts that embed Float4, so it has to be set for the
// whole build, never per file.
//
// Masks follow the SSE convention: a comparison sets a lane to all ones or
// all zeros; select() and the bit operations consume such masks.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VORLIN_HAS_SSE2 1
#include <emmintrin.h>
#else
#define VORLIN_HAS_SSE2 0
#endif

// Kernels that may be handed Float8 are forced inline: a 32-byte vector
// passed by value to an out-of-line copy built without AVX would not match
// the AVX caller's calling convention. Forced, a missed inline is an error
// instead of wrong samples (as at low optimisation, e.g. sanitizer builds).
#if defined(__GNUC__)
#define VORLIN_KERNEL inline __attribute__ ((always_inline))
#else
#define VORLIN_KERNEL inline
#endif

namespace DSP
{

// ---------------------------------------------------------------------------
// Portable form. Always available so that tests can hold it against the SSE
// form in the same binary.

struct alignas (16) Float4Scalar
{
    float lane[4];

    Float4Scalar() = default;
    Float4Scalar (float x) : lane { x, x, x, x } {} // broadcast, implicit on purpose

    static Float4Scalar fromLanes (float a, float b, float c, float d)
    {
        Float4Scalar r;
        r.lane[0] = a; r.lane[1] = b; r.lane[2] = c; r.lane[3] = d;
        return r;
    }

    static Float4Scalar fromBits (uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return Float4Scalar (x);
    }

    static Float4Scalar load (const float* p) { return fromLanes (p[0], p[1], p[2], p[3]); }
    static Float4Scalar loadUnaligned (const float* p) { return load (p); }
    void store (float* p) const { for (int i = 0; i < 4; ++i) p[i] = lane[i]; }
    void storeUnaligned (float* p) const { store (p); }

    float get (int i) const { return lane[i]; }
    void set (int i, float x) { lane[i] = x; }
};

namespace detail
{
    inline uint32_t bitsOf (float x) { uint32_t u; std::memcpy (&u, &x, sizeof u); return u; }
    inline float floatOf (uint32_t u) { float x; std::memcpy (&x, &u, sizeof x); return x; }

    template <typename Op>
    inline Float4Scalar zip (const Float4Scalar& a, const Float4Scalar& b, Op op)
    {
        Float4Scalar r;
        for (int i = 0; i < 4; ++i)
            r.lane[i] = op (a.lane[i], b.lane[i]);
        return r;
    }

    template <typename Op>
    inline Float4Scalar zipBits (const Float4Scalar& a, const Float4Scalar& b, Op op)
    {
        Float4Scalar r;
        for (int i = 0; i < 4; ++i)
            r.lane[i] = floatOf (op (bitsOf (a.lane[i]), bitsOf (b.lane[i])));
        return r;
    }

    inline float maskOf (bool c) { return floatOf (c ? 0xFFFFFFFFu : 0u); }
}

inline Float4Scalar operator+ (const Float4Scalar& a, const Float4Scalar& b) { return detail::zip (a, b, [] (float x, float y) { return x + y; }); }
inline Float4Scalar operator- (const Float4Scalar& a, const Float4Scalar& b) { return detail::zip (a, b, [] (float x, float y) { return x - y; }); }
inline Float4Scalar operator* (const Float4Scalar& a, const Float4Scalar& b) { return detail::zip (a, b, [] (float x, float y) { return x * y; }); }
inline Float4Scalar operator/ (const Float4Scalar& a, const Float4Scalar& b) { return detail::zip (a, b, [] (float x, float y) { return x / y; }); }

// Written as the SSE instructions behave: with a NaN in either lane the
// second operand wins, so min/max clamp NaN to the bound given second.
inline Float4Scalar min (const Float4Scalar& a, const Float4Scalar& b) { return detail::zip (a, b, [] (float x, float y) { return x < y ? x : y; }); }
inline Float4Scalar max (const Float4Scalar& a, const Float4Scalar& b) { return detail::zip (a, b, [] (float x, float y) { return x > y ? x : y; }); }

inline Float4Scalar lessThan (const Float4Scalar& a, const Float4Scalar& b)     { return detail::zip (a, b, [] (float x, float y) { return detail::maskOf (x < y); }); }
inline Float4Scalar lessEqual (const Float4Scalar& a, const Float4Scalar& b)    { return detail::zip (a, b, [] (float x, float y) { return detail::maskOf (x <= y); }); }
inline Float4Scalar greaterThan (const Float4Scalar& a, const Float4Scalar& b)  { return detail::zip (a, b, [] (float x, float y) { return detail::maskOf (x > y); }); }
inline Float4Scalar greaterEqual (const Float4Scalar& a, const Float4Scalar& b) { return detail::zip (a, b, [] (float x, float y) { return detail::maskOf (x >= y); }); }

inline Float4Scalar bitAnd (const Float4Scalar& a, const Float4Scalar& b)    { return detail::zipBits (a, b, [] (uint32_t x, uint32_t y) { return x & y; }); }
inline Float4Scalar bitOr (const Float4Scalar& a, const Float4Scalar& b)     { return detail::zipBits (a, b, [] (uint32_t x, uint32_t y) { return x | y; }); }
inline Float4Scalar bitAndNot (const Float4Scalar& a, const Float4Scalar& b) { return detail::zipBits (a, b, [] (uint32_t x, uint32_t y) { return ~x & y; }); } // ~a & b

inline Float4Scalar bitXor (const Float4Scalar& a, const Float4Scalar& b) { return detail::zipBits (a, b, [] (uint32_t x, uint32_t y) { return x ^ y; }); }

// Each lane's bits shifted as a uint32 (right shifts fill with zeros).
template <int n>
inline Float4Scalar shiftLeftBits (const Float4Scalar& a)
{
    Float4Scalar r;
    for (int i = 0; i < 4; ++i)
        r.lane[i] = detail::floatOf (detail::bitsOf (a.lane[i]) << n);
    return r;
}

template <int n>
inline Float4Scalar shiftRightBits (const Float4Scalar& a)
{
    Float4Scalar r;
    for (int i = 0; i < 4; ++i)
        r.lane[i] = detail::floatOf (detail::bitsOf (a.lane[i]) >> n);
    return r;
}

// Rows become columns: afterwards a holds the first lanes of a, b, c, d.
inline void transpose (Float4Scalar& a, Float4Scalar& b, Float4Scalar& c, Float4Scalar& d)
{
    Float4Scalar* rows[4] = { &a, &b, &c, &d };
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap (rows[i]->lane[j], rows[j]->lane[i]);
}

inline Float4Scalar select (const Float4Scalar& mask, const Float4Scalar& a, const Float4Scalar& b)
{
    return bitOr (bitAnd (mask, a), bitAndNot (mask, b));
}

inline int laneBits (const Float4Scalar& mask)
{
    int bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= (int) (detail::bitsOf (mask.lane[i]) >> 31) << i;
    return bits;
}

inline Float4Scalar abs (const Float4Scalar& a) { return bitAnd (a, Float4Scalar::fromBits (0x7FFFFFFFu)); }

inline Float4Scalar sqrt (const Float4Scalar& a)
{
    Float4Scalar r;
    for (int i = 0; i < 4; ++i)
        r.lane[i] = std::sqrt (a.lane[i]);
    return r;
}

// Reads each lane's bits as int32 and converts that integer to float.
inline Float4Scalar convertIntBits (const Float4Scalar& a)
{
    Float4Scalar r;
    for (int i = 0; i < 4; ++i)
        r.lane[i] = float (int32_t (detail::bitsOf (a.lane[i])));
    return r;
}

// Truncates each lane to int32 and leaves that integer's bits in the lane.
// Lanes must lie inside the int32 range.
inline Float4Scalar truncateToIntBits (const Float4Scalar& a)
{
    Float4Scalar r;
    for (int i = 0; i < 4; ++i)
        r.lane[i] = detail::floatOf (uint32_t (int32_t (a.lane[i])));
    return r;
}

// ---------------------------------------------------------------------------
#if VORLIN_HAS_SSE2

struct alignas (16) Float4Sse
{
    __m128 v;

    Float4Sse() = default;
    Float4Sse (__m128 x) : v (x) {}
    Float4Sse (float x) : v (_mm_set1_ps (x)) {} // broadcast, implicit on purpose

    static Float4Sse fromLanes (float a, float b, float c, float d) { return _mm_setr_ps (a, b, c, d); }
    static Float4Sse fromBits (uint32_t bits) { return _mm_castsi128_ps (_mm_set1_epi32 (int32_t (bits))); }

    static Float4Sse load (const float* p) { return _mm_load_ps (p); } // p 16-byte aligned
    static Float4Sse loadUnaligned (const float* p) { return _mm_loadu_ps (p); }
    void store (float* p) const { _mm_store_ps (p, v); }
    void storeUnaligned (float* p) const { _mm_storeu_ps (p, v); }

    // Lane access is for setup and write-back, not for inner loops. A read
    // goes through memory; a write blends in registers, because a wide load
    // of a just-written lane waits for the store to drain.
    float get (int i) const
    {
        alignas (16) float t[4];
        _mm_store_ps (t, v);
        return t[i];
    }

    void set (int i, float x)
    {
        const __m128 lane = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_set1_epi32 (i), _mm_setr_epi32 (0, 1, 2, 3)));
        v = _mm_or_ps (_mm_and_ps (lane, _mm_set1_ps (x)), _mm_andnot_ps (lane, v));
    }
};

inline Float4Sse operator+ (const Float4Sse& a, const Float4Sse& b) { return _mm_add_ps (a.v, b.v); }
inline Float4Sse operator- (const Float4Sse& a, const Float4Sse& b) { return _mm_sub_ps (a.v, b.v); }
inline Float4Sse operator* (const Float4Sse& a, const Float4Sse& b) { return _mm_mul_ps (a.v, b.v); }
inline Float4Sse operator/ (const Float4Sse& a, const Float4Sse& b) { return _mm_div_ps (a.v, b.v); }

inline Float4Sse min (const Float4Sse& a, const Float4Sse& b) { return _mm_min_ps (a.v, b.v); }
inline Float4Sse max (const Float4Sse& a, const Float4Sse& b) { return _mm_max_ps (a.v, b.v); }

inline Float4Sse lessThan (const Float4Sse& a, const Float4Sse& b)     { return _mm_cmplt_ps (a.v, b.v); }
inline Float4Sse lessEqual (const Float4Sse& a, const Float4Sse& b)    { return _mm_cmple_ps (a.v, b.v); }
inline Float4Sse greaterThan (const Float4Sse& a, const Float4Sse& b)  { return _mm_cmpgt_ps (a.v, b.v); }
inline Float4Sse greaterEqual (const Float4Sse& a, const Float4Sse& b) { return _mm_cmpge_ps (a.v, b.v); }

inline Float4Sse bitAnd (const Float4Sse& a, const Float4Sse& b)    { return _mm_and_ps (a.v, b.v); }
inline Float4Sse bitOr (const Float4Sse& a, const Float4Sse& b)     { return _mm_or_ps (a.v, b.v); }
inline Float4Sse bitAndNot (const Float4Sse& a, const Float4Sse& b) { return _mm_andnot_ps (a.v, b.v); } // ~a & b

inline Float4Sse bitXor (const Float4Sse& a, const Float4Sse& b)    { return _mm_xor_ps (a.v, b.v); }

template <int n>
inline Float4Sse shiftLeftBits (const Float4Sse& a) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_castps_si128 (a.v), n)); }
template <int n>
inline Float4Sse shiftRightBits (const Float4Sse& a) { return _mm_castsi128_ps (_mm_srli_epi32 (_mm_castps_si128 (a.v), n)); }

inline void transpose (Float4Sse& a, Float4Sse& b, Float4Sse& c, Float4Sse& d) { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }

// Written with the compiler's vector operators rather than intrinsics: where
// the mask is a comparison and the function is built for AVX, the compiler
// turns the three operations into one blend.
inline Float4Sse select (const Float4Sse& mask, const Float4Sse& a, const Float4Sse& b)
{
    typedef int Bits __attribute__ ((vector_size (16)));
    const auto m = (Bits) mask.v;
    return (__m128) ((m & (Bits) a.v) | (~m & (Bits) b.v));
}

// Bit i set where lane i of a comparison mask is set.
inline int laneBits (const Float4Sse& mask) { return _mm_movemask_ps (mask.v); }

inline Float4Sse abs (const Float4Sse& a) { return bitAnd (a, Float4Sse::fromBits (0x7FFFFFFFu)); }
inline Float4Sse sqrt (const Float4Sse& a) { return _mm_sqrt_ps (a.v); }

inline Float4Sse convertIntBits (const Float4Sse& a) { return _mm_cvtepi32_ps (_mm_castps_si128 (a.v)); }
inline Float4Sse truncateToIntBits (const Float4Sse& a) { return _mm_castsi128_ps (_mm_cvttps_epi32 (a.v)); }

#endif

// ---------------------------------------------------------------------------
// Lets a kernel be written once for both four-lane types (the tests hold the
// two against each other) without catching float or double arguments.
template <typename T> struct IsFloat4 : std::false_type {};
template <> struct IsFloat4<Float4Scalar> : std::true_type {};
#if VORLIN_HAS_SSE2
template <> struct IsFloat4<Float4Sse> : std::true_type {};
#endif

template <typename T>
using IfFloat4 = std::enable_if_t<IsFloat4<T>::value, T>;

// ---------------------------------------------------------------------------
#if VORLIN_HAS_SSE2 && ! defined (VORLIN_FORCE_SCALAR_FLOAT4)
using Float4 = Float4Sse;
#else
using Float4 = Float4Scalar;
#endif

} // namespace DSP
