// Owning and non-owning pointer vectors.
//
// CVector<T> keeps a null-terminated array of pointers to elements it owns.
// The slot array starts at 2 slots, doubles when a store uses its last slot
// and halves when a removal leaves fewer than a quarter of the slots in use;
// clear and flush return to 2 slots only from more than 4. Elements never
// move in memory, only their pointers do.
#pragma once

#include <algorithm>
#include <memory>

// Copies n pointers from src to dst in ascending order; dst may lie before src
// inside the same array.
template <class T>
void movePointers(T** src, T** dst, unsigned int n)
{
    std::copy(src, src + n, dst);
}

// Copies n pointers from src to dst starting with the last one; dst may lie
// after src inside the same array.
template <class T>
void movePointersBack(T** src, T** dst, unsigned int n)
{
    std::copy_backward(src, src + n, dst + n);
}

template <class T>
class CVector {
public:
    typedef T Type;

    CVector()
        : capacity(2), begin(new T*[2]), end(begin), limit(begin + 1), current(begin)
    {
        *begin = nullptr;
    }

    CVector(const CVector&) = delete;
    CVector& operator=(const CVector&) = delete;

    virtual ~CVector()
    {
        deleteElements();
        delete[] begin;
    }

    // Takes ownership of e and returns it.
    T* append(T* e)
    {
        inc();
        end[-1] = e;
        return e;
    }

    void push_back(T* e) { append(e); }

    // Appends a new value-initialised element (plain records come out zeroed).
    T* append()
    {
        auto e = std::make_unique<T>();
        append(e.get());
        return e.release();
    }

    // Adds one slot at the end holding null.
    void inc()
    {
        if (end == limit)
            replaceSlots(capacity * 2, capacity);
        ++end;
        *end = nullptr;
    }

    // Puts e at pos, moving the later pointers up; pos >= count appends.
    T* insert(unsigned int pos, T* e)
    {
        const unsigned int n = count();
        if (pos >= n)
            return append(e);
        inc();
        movePointersBack(begin + pos, begin + pos + 1, n - pos);
        begin[pos] = e;
        return e;
    }

    T* get(unsigned int i) const { return i < count() ? begin[i] : nullptr; }
    T* operator[](unsigned int i) const { return get(i); }

    unsigned int count() const { return static_cast<unsigned int>(end - begin); }
    operator unsigned int() const { return count(); }

    // Number of pointer slots in the slot array.
    unsigned int getCapacity() const { return capacity; }

    // The slot array, for algorithms that permute the pointers in place.
    T** slots() { return begin; }
    T* const* slots() const { return begin; }

    void reset() { current = begin; }

    // The element under the cursor, moving the cursor on; null at the end,
    // where the cursor stays.
    T* each()
    {
        T* e = *current;
        if (current != end)
            ++current;
        return e;
    }

    // Deletes every element and empties the vector.
    void clear()
    {
        deleteElements();
        decToZero();
    }

    // Forgets every element without deleting it.
    void flush() { decToZero(); }

    void decToZero()
    {
        if (capacity > 4) {
            T** fresh = new T*[2];
            delete[] begin;
            begin = fresh;
            capacity = 2;
            limit = begin + 1;
        }
        *begin = nullptr;
        end = begin;
        current = begin;
    }

    // Takes element i out and hands it to the caller; null when i >= count.
    T* drop(unsigned int i)
    {
        const unsigned int n = count();
        if (i >= n)
            return nullptr;
        T* e = begin[i];
        movePointers(begin + i + 1, begin + i, n - i - 1);
        dec();
        return e;
    }

    // Deletes element i; nothing when i >= count.
    void erase(unsigned int i)
    {
        const unsigned int n = count();
        if (i >= n)
            return;
        delete begin[i];
        movePointers(begin + i + 1, begin + i, n - i - 1);
        dec();
    }

    // Removes the last slot.
    void dec()
    {
        const unsigned int n = count();
        if (n == 0)
            return;
        if (n == capacity / 4)
            replaceSlots(capacity / 2, n);
        --end;
        *end = nullptr;
        if (current > end)
            current = end;
    }

protected:
    unsigned int capacity;
    T** begin;
    T** end;
    T** limit;
    // The slot that the next each() returns. It is carried over whenever the
    // slot array is replaced, so it never points into a freed array.
    T** current;

private:
    void deleteElements()
    {
        for (T** p = begin; p != end; ++p)
            delete *p;
    }

    // Moves the first `keep` slots into a new array of `slots` slots; `end`
    // and the cursor keep their offsets.
    void replaceSlots(unsigned int slots, unsigned int keep)
    {
        T** fresh = new T*[slots];
        movePointers(begin, fresh, keep);
        const auto endOffset = end - begin;
        const auto cursorOffset = current - begin;
        delete[] begin;
        begin = fresh;
        capacity = slots;
        limit = begin + slots - 1;
        end = begin + endOffset;
        current = begin + std::min(cursorOffset, static_cast<decltype(cursorOffset)>(slots - 1));
    }
};

// A vector of references: it never deletes what it points to.
template <class T>
class CReferenceVector : public CVector<T> {
public:
    CReferenceVector() = default;
    ~CReferenceVector() override { this->flush(); }

    // These would delete elements the vector does not own; use flush and drop.
    void clear() = delete;
    void erase(unsigned int) = delete;
};
