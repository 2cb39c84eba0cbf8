#pragma once

// Sixteen floats: four four-lane vectors side by side, for a bank's four
// resonators of a group at once and the soft clipper's four evaluations.
// Like Float8, built on the compiler's generic vectors: one 512-bit operation
// in a function compiled for AVX-512, smaller pieces elsewhere, and lane by
// lane the operations of Float4.

#include "voice/dsp/Float8.h"

#include <cstring>

namespace DSP
{

struct alignas (64) Float16
{
    typedef float Vector __attribute__ ((vector_size (64)));
    typedef int Mask __attribute__ ((vector_size (64)));

    Vector v;

    Float16() = default;
    VORLIN_KERNEL Float16 (Vector x) : v (x) {}
    VORLIN_KERNEL Float16 (float x) : v (Vector {} + x) {} // broadcast, implicit on purpose

    VORLIN_KERNEL static Float16 load (const float* p) // any alignment
    {
        Vector r;
        std::memcpy (&r, p, sizeof r);
        return r;
    }

    VORLIN_KERNEL void store (float* p) const { std::memcpy (p, &v, sizeof v); }

    // a, b, c, d as lanes 0-3, 4-7, 8-11, 12-15.
    VORLIN_KERNEL static Float16 join (const Float4& a, const Float4& b, const Float4& c, const Float4& d)
    {
        typedef float Half __attribute__ ((vector_size (32)));
        const Half ab = __builtin_shufflevector (toQuarter (a), toQuarter (b), 0, 1, 2, 3, 4, 5, 6, 7);
        const Half cd = __builtin_shufflevector (toQuarter (c), toQuarter (d), 0, 1, 2, 3, 4, 5, 6, 7);
        return __builtin_shufflevector (ab, cd, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }

    // The same four lanes in every quarter. Widened through eight lanes: GCC
    // widens four straight to sixteen through the stack, and the wide load
    // of narrower stores stalls.
    VORLIN_KERNEL static Float16 repeat (const Float4& x)
    {
        typedef float Half __attribute__ ((vector_size (32)));
        const Quarter q = toQuarter (x);
        const Half h = __builtin_shufflevector (q, q, 0, 1, 2, 3, 0, 1, 2, 3);
        return __builtin_shufflevector (h, h, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    }

    template <int index>
    VORLIN_KERNEL Float4 quarter() const
    {
        const Quarter q = __builtin_shufflevector (v, v, 4 * index, 4 * index + 1, 4 * index + 2, 4 * index + 3);
        Float4 x;
        std::memcpy (&x, &q, sizeof q);
        return x;
    }

private:
    typedef float Quarter __attribute__ ((vector_size (16)));

    VORLIN_KERNEL static Quarter toQuarter (const Float4& x)
    {
        Quarter q;
        std::memcpy (&q, &x, sizeof q);
        return q;
    }
};

VORLIN_KERNEL Float16 operator+ (const Float16& a, const Float16& b) { return a.v + b.v; }
VORLIN_KERNEL Float16 operator- (const Float16& a, const Float16& b) { return a.v - b.v; }
VORLIN_KERNEL Float16 operator* (const Float16& a, const Float16& b) { return a.v * b.v; }
VORLIN_KERNEL Float16 operator/ (const Float16& a, const Float16& b) { return a.v / b.v; }

// Comparison masks as in Float4: all ones where true.
VORLIN_KERNEL Float16 lessThan (const Float16& a, const Float16& b) { return (Float16::Vector) (a.v < b.v); }
VORLIN_KERNEL Float16 greaterThan (const Float16& a, const Float16& b) { return (Float16::Vector) (a.v > b.v); }
VORLIN_KERNEL Float16 lessEqual (const Float16& a, const Float16& b) { return (Float16::Vector) (a.v <= b.v); }

// As the SSE instructions behave: with a NaN the second operand wins.
VORLIN_KERNEL Float16 min (const Float16& a, const Float16& b) { return a.v < b.v ? a.v : b.v; }
VORLIN_KERNEL Float16 max (const Float16& a, const Float16& b) { return a.v > b.v ? a.v : b.v; }

VORLIN_KERNEL Float16 bitAnd (const Float16& a, const Float16& b) { return (Float16::Vector) ((Float16::Mask) a.v & (Float16::Mask) b.v); }
VORLIN_KERNEL Float16 abs (const Float16& a) { return (Float16::Vector) ((Float16::Mask) a.v & 0x7fffffff); }

VORLIN_KERNEL Float16 select (const Float16& mask, const Float16& a, const Float16& b)
{
    const auto m = (Float16::Mask) mask.v;
    return (Float16::Vector) ((m & (Float16::Mask) a.v) | (~m & (Float16::Mask) b.v));
}

template <> struct IsFloat4<Float16> : std::true_type {}; // the kernels written for Float4 accept it

} // namespace DSP
