#pragma once

// Eight floats: two four-lane vectors side by side, for work a group does
// twice per sample with no dependency between the two (resonator pairs, the
// soft clipper's four evaluations). Built on the compiler's generic vectors,
// so the same code becomes one 256-bit operation inside a function compiled
// for AVX and two 128-bit halves elsewhere. Lane by lane the operations are
// those of Float4, and so those of the scalar code.

#include "voice/dsp/Float4.h"

#include <cstring>

namespace DSP
{

struct alignas (32) Float8
{
    typedef float Vector __attribute__ ((vector_size (32)));
    typedef int Mask __attribute__ ((vector_size (32)));
    typedef float Half __attribute__ ((vector_size (16)));

    Vector v;

    Float8() = default;
    VORLIN_KERNEL Float8 (Vector x) : v (x) {}
    VORLIN_KERNEL Float8 (float x) : v (Vector {} + x) {} // broadcast, implicit on purpose

    VORLIN_KERNEL static Float8 load (const float* p) // any alignment
    {
        Vector r;
        std::memcpy (&r, p, sizeof r);
        return r;
    }

    VORLIN_KERNEL void store (float* p) const { std::memcpy (p, &v, sizeof v); }

    VORLIN_KERNEL static Float8 join (const Float4& low, const Float4& high)
    {
        return __builtin_shufflevector (half (low), half (high), 0, 1, 2, 3, 4, 5, 6, 7);
    }

    VORLIN_KERNEL Float4 low() const { return float4 (__builtin_shufflevector (v, v, 0, 1, 2, 3)); }
    VORLIN_KERNEL Float4 high() const { return float4 (__builtin_shufflevector (v, v, 4, 5, 6, 7)); }

private:
    VORLIN_KERNEL static Half half (const Float4& x)
    {
        Half h;
        std::memcpy (&h, &x, sizeof h);
        return h;
    }

    VORLIN_KERNEL static Float4 float4 (Half h)
    {
        Float4 x;
        std::memcpy (&x, &h, sizeof h);
        return x;
    }
};

VORLIN_KERNEL Float8 operator+ (const Float8& a, const Float8& b) { return a.v + b.v; }
VORLIN_KERNEL Float8 operator- (const Float8& a, const Float8& b) { return a.v - b.v; }
VORLIN_KERNEL Float8 operator* (const Float8& a, const Float8& b) { return a.v * b.v; }
VORLIN_KERNEL Float8 operator/ (const Float8& a, const Float8& b) { return a.v / b.v; }

// Comparison masks as in Float4: all ones where true.
VORLIN_KERNEL Float8 lessThan (const Float8& a, const Float8& b) { return (Float8::Vector) (a.v < b.v); }
VORLIN_KERNEL Float8 greaterThan (const Float8& a, const Float8& b) { return (Float8::Vector) (a.v > b.v); }

VORLIN_KERNEL Float8 lessEqual (const Float8& a, const Float8& b) { return (Float8::Vector) (a.v <= b.v); }

// As the SSE instructions behave: with a NaN the second operand wins.
VORLIN_KERNEL Float8 min (const Float8& a, const Float8& b) { return a.v < b.v ? a.v : b.v; }
VORLIN_KERNEL Float8 max (const Float8& a, const Float8& b) { return a.v > b.v ? a.v : b.v; }

VORLIN_KERNEL Float8 bitAnd (const Float8& a, const Float8& b) { return (Float8::Vector) ((Float8::Mask) a.v & (Float8::Mask) b.v); }
VORLIN_KERNEL Float8 abs (const Float8& a) { return (Float8::Vector) ((Float8::Mask) a.v & 0x7fffffff); }

VORLIN_KERNEL Float8 select (const Float8& mask, const Float8& a, const Float8& b)
{
    const auto m = (Float8::Mask) mask.v;
    return (Float8::Vector) ((m & (Float8::Mask) a.v) | (~m & (Float8::Mask) b.v));
}

template <> struct IsFloat4<Float8> : std::true_type {}; // the kernels written for Float4 accept it

} // namespace DSP
