// Small element types with the members and operators the containers rely on
// in the element types of the other subsystems, and a comparator that records
// the order in which it is asked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Standins {

// Counts live instances, so tests see which elements were deleted.
struct TCounted {
    static inline int alive = 0;
    TCounted() { ++alive; }
    explicit TCounted(int value) : value(value) { ++alive; }
    ~TCounted() { --alive; }
    TCounted(const TCounted&) = delete;
    TCounted& operator=(const TCounted&) = delete;
    int value = 0;
};

// Deleted through its base's virtual destructor.
struct TBase {
    static inline int destroyed = 0;
    virtual ~TBase() { ++destroyed; }
};
struct TDerived : TBase {
    static inline int destroyed = 0;
    ~TDerived() override { ++destroyed; }
};

// A plain record without constructor or destructor work.
struct TPlainRecord {
    int a;
    double b;
    char c[3];
};

// A packed eight-character name, compared as a signed 64-bit integer.
struct TNamed : TCounted {
    TNamed() = default;
    explicit TNamed(long long n) : name(n) {}
    long long name = 0;
};

// Named by an address, compared as an unsigned number.
struct TAddressNamed {
    double* name = nullptr;
};

// Named by a 16-bit channel number.
struct TChannel {
    unsigned short name = 0;
};

// Its < answers only from what the > just before it found: valid only when
// the containers ask > first and < only after > was false, on the same pair.
struct TRenderObject {
    static inline bool lastEqual = false;
    int key = 0;
    bool operator>(const TRenderObject& o) const
    {
        lastEqual = key == o.key;
        return key > o.key;
    }
    bool operator<(const TRenderObject&) const { return !lastEqual; }
};

// Refers to the render object it draws.
struct TVisual {
    explicit TVisual(const TRenderObject& r) : ident(r) {}
    const TRenderObject& ident;
};

// Elements ordered by their own operators, with a key type of their own.
struct TValue : TCounted {
    explicit TValue(int v) : TCounted(v) {}
    bool operator>(const TValue& o) const { return value > o.value; }
    bool operator<(const TValue& o) const { return value < o.value; }
    bool operator>(int k) const { return value > k; }
    bool operator<(int k) const { return value < k; }
};

// Records every question as "G a b" / "L a b" with the answer.
struct TLoggingSort {
    struct TCall {
        char form;
        int a;
        int b;
        bool answer;
    };
    static inline std::vector<TCall> calls;

    static bool greaterObject(const TValue* a, const TValue* b) { return log('G', a->value, b->value, a->value > b->value); }
    static bool lesserObject(const TValue* a, const TValue* b) { return log('L', a->value, b->value, a->value < b->value); }
    static bool greater(const TValue* a, int key) { return log('G', a->value, key, a->value > key); }
    static bool less(const TValue* a, int key) { return log('L', a->value, key, a->value < key); }

    static bool log(char form, int a, int b, bool answer)
    {
        calls.push_back({form, a, b, answer});
        return answer;
    }
};

// Every lesser question directly follows a false greater question on the
// same pair.
inline ::testing::AssertionResult askedGreaterFirst(const std::vector<TLoggingSort::TCall>& calls)
{
    if (calls.empty())
        return ::testing::AssertionFailure() << "no question was asked";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& c = calls[i];
        if (c.form != 'L')
            continue;
        if (i == 0)
            return ::testing::AssertionFailure() << "first question is the lesser form";
        const auto& g = calls[i - 1];
        if (g.form != 'G' || g.a != c.a || g.b != c.b || g.answer)
            return ::testing::AssertionFailure() << "lesser form at " << i << " not preceded by a false greater form on "
                                                 << c.a << ", " << c.b;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace Standins
