// nq::List: the engine's one growable array.
// Elements are contiguous (the array may be handed to OpenGL as is). Growth:
// the first Add reserves 16, later ones double; Resize and Reserve allocate
// exactly what they are asked for. The list owns its array only; lists of
// owned pointers are emptied by their owner with DeleteAll (last to first).
// Every slot up to the capacity holds a constructed element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace nq
{

template <typename T> class List
{
  public:
    T* m_data = nullptr;  // null while nothing is reserved
    int m_count = 0;      // elements in use
    int m_capacity = 0;   // elements the array holds

    List() = default;
    List(const List& other) { Copy(other); }
    List& operator=(const List& other)
    {
        if (this != &other) Copy(other);
        return *this;
    }
    virtual ~List() { Free(); }

    T& operator[](int i) { return m_data[i]; }
    const T& operator[](int i) const { return m_data[i]; }
    int Num() const { return m_count; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    // Appends one element and returns its index.
    int Add(const T& element)
    {
        if (m_count == m_capacity)
        {
            // The element may live in our own array: keep a copy across the move.
            T copy = element;
            Reserve(m_capacity == 0 ? 16 : m_capacity * 2);
            m_data[m_count] = copy;
            return m_count++;
        }
        m_data[m_count] = element;
        return m_count++;
    }

    // Capacity becomes exactly n; the first min(n, count) elements are kept.
    // A byte size past 32 bits fails as an allocation failure.
    void Reserve(int n)
    {
        if (n <= 0)
        {
            Free();
            return;
        }
        if ((uint64_t)n * sizeof(T) > 0xFFFFFFFFull) throw std::bad_alloc();
        T* fresh = new T[n];
        int keep = m_count < n ? m_count : n;
        for (int i = 0; i < keep; i++)
            fresh[i] = m_data[i];
        delete[] m_data;
        m_data = fresh;
        m_capacity = n;
        if (m_count > n) m_count = n;
    }

    // n = 0 frees everything; otherwise grows to exactly n when needed and
    // sets the count. Plain elements gained this way are not cleared.
    void Resize(int n)
    {
        if (n <= 0)
        {
            Free();
            return;
        }
        if (m_capacity < n) Reserve(n);
        m_count = n;
    }

    void Copy(const List& other)
    {
        Resize(other.m_count);
        for (int i = 0; i < other.m_count; i++)
            m_data[i] = other.m_data[i];
    }

    int Find(const T& element) const
    {
        for (int i = 0; i < m_count; i++)
            if (m_data[i] == element) return i;
        return -1;
    }

    // Adds the element unless an equal one is already present.
    void AddUnique(const T& element)
    {
        if (Find(element) < 0) Add(element);
    }

    // Removes the first equal element, keeping the order of the rest.
    void Remove(const T& element)
    {
        int i = Find(element);
        if (i >= 0) RemoveAt(i);
    }

    void RemoveAt(int i)
    {
        if (i < 0 || i >= m_count) return;
        for (int k = i + 1; k < m_count; k++)
            m_data[k - 1] = m_data[k];
        m_count--;
    }

    // For lists that own what their pointers point to: deletes from the last
    // element to the first, then frees the array.
    void DeleteAll()
    {
        static_assert(std::is_pointer<T>::value, "DeleteAll is for lists of owned pointers");
        for (int i = m_count - 1; i >= 0; i--)
        {
            DeleteElement(m_data[i]);
            m_data[i] = nullptr;
        }
        Free();
    }

    void Free()
    {
        delete[] m_data;
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

  private:
    template <typename P> static void DeleteElement(P* p)
    {
        if constexpr (std::is_void<P>::value || std::is_same<P, char>::value ||
                      std::is_same<P, unsigned char>::value)
            delete[] (char*)p;  // raw blocks (texts, records) are allocated as new char[]
        else
            delete p;
    }
};

} // namespace nq
