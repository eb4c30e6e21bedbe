// Hash maps: 17 fixed buckets (never rehashed); each bucket is a
// defTable created on first use, holding defNode pointers sorted by
// ascending unsigned hash.
//   nq::nqIMap<V>  text key, case-insensitive (stored lower-cased, A-Z only)
//   nq::nqMap      text key, case-sensitive, value void*
//   nq::nqVMap<V>  unsigned 32-bit key, bucket = key mod bucket count
// Text hash: h = h * 33 + (signed char)byte, wrapping at 32 bits; a null key
// hashes as the empty text (0, bucket 0).
// The names are also available at global scope.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/List.h"
#include "engine/core/Str.h"

namespace nq
{

enum
{
    NQ_MAP_BUCKETS = 17
};

inline uint32_t HashText(const char* text)
{
    uint32_t h = 0;
    if (text)
        for (const signed char* p = (const signed char*)text; *p; p++)
            h = h * 33u + (uint32_t)(int32_t)*p;
    return h;
}

// Text map shared by nqIMap and nqMap; FOLD selects the lower-casing.
template <typename V, bool FOLD> class nqTextMap
{
  public:
    struct defNode
    {
        uint32_t hash = 0;
        NQSTR key;
        V value{};
    };
    struct defTable
    {
        List<defNode*> nodes; // sorted by ascending hash
        ~defTable() { nodes.DeleteAll(); }
    };

    NQSTR m_key;               // scratch: last key asked for (lower-cased for nqIMap)
    uint32_t m_hash = 0;       // last hash
    List<defTable*> m_buckets; // count = bucket count

    nqTextMap() { Reset(NQ_MAP_BUCKETS); }
    nqTextMap(const nqTextMap&) = delete;
    nqTextMap& operator=(const nqTextMap&) = delete;
    virtual ~nqTextMap() { m_buckets.DeleteAll(); }

    // Find or create (value zeroed).
    defNode* Get(const char* key)
    {
        int pos;
        defTable* table;
        defNode* node = Search(key, &table, &pos, true);
        if (node) return node;
        node = new defNode;
        node->hash = m_hash;
        node->key.Set(FOLD ? m_key.m_text : key);
        List<defNode*>& nodes = table->nodes;
        nodes.Add(nullptr);
        for (int i = nodes.m_count - 1; i > pos; i--)
            nodes.m_data[i] = nodes.m_data[i - 1];
        nodes.m_data[pos] = node;
        return node;
    }
    void Set(const char* key, const V& value) { Get(key)->value = value; }
    defNode* Find(const char* key) { return Search(key, nullptr, nullptr, false); }
    bool Lookup(const char* key, V* out)
    {
        if (!key || !*key) return false;
        defNode* node = Find(key);
        if (!node) return false;
        if (out) *out = node->value;
        return true;
    }
    bool Lookup(const char* key, V& out) { return Lookup(key, &out); }
    // Deletes every table and node; the bucket array becomes `buckets` nulls.
    void Reset(int buckets)
    {
        m_buckets.DeleteAll();
        if (buckets < 1) buckets = 1;
        m_buckets.Resize(buckets);
        for (int i = 0; i < buckets; i++)
            m_buckets.m_data[i] = nullptr;
    }
    void Reset() { Reset(m_buckets.m_count); }
    int BucketCount() const { return m_buckets.m_count; }
    // Number of nodes (walks the buckets).
    int Count() const
    {
        int n = 0;
        for (int i = 0; i < m_buckets.m_count; i++)
            if (m_buckets.m_data[i]) n += m_buckets.m_data[i]->nodes.m_count;
        return n;
    }
    // Calls f(node) for every node, bucket by bucket in hash order.
    template <typename F> void ForEach(F f)
    {
        for (int i = 0; i < m_buckets.m_count; i++)
            if (defTable* t = m_buckets.m_data[i])
                for (int k = 0; k < t->nodes.m_count; k++)
                    f(t->nodes.m_data[k]);
    }

  private:
    static bool SameKey(const char* a, const char* b)
    {
        if (!a) a = "";
        if (!b) b = "";
        return strcmp(a, b) == 0;
    }

    defNode* Search(const char* key, defTable** tableOut, int* posOut, bool create)
    {
        const char* k = key;
        if (FOLD)
        {
            m_key.Set(key);
            uint32_t h = 0;
            if (char* p = m_key.m_text)
                for (; *p; p++)
                {
                    if (*p >= 'A' && *p <= 'Z') *p = (char)(*p + 32);
                    h = h * 33u + (uint32_t)(int32_t)(signed char)*p;
                }
            m_hash = h;
            k = m_key.m_text;
        }
        else
            m_hash = HashText(key);
        const uint32_t h = m_hash;
        uint32_t bucket = h % (uint32_t)m_buckets.m_count;
        defTable* table = m_buckets.m_data[bucket];
        if (!table)
        {
            if (!create) return nullptr;
            table = new defTable;
            m_buckets.m_data[bucket] = table;
        }
        if (tableOut) *tableOut = table;
        // Lower bound of the hash.
        defNode** nodes = table->nodes.m_data;
        int lo = 0, hi = table->nodes.m_count;
        while (lo < hi)
        {
            int mid = (lo + hi) >> 1;
            if (nodes[mid]->hash < h)
                lo = mid + 1;
            else
                hi = mid;
        }
        int i = lo;
        for (; i < table->nodes.m_count && nodes[i]->hash == h; i++)
            if (SameKey(nodes[i]->key.m_text, k)) return nodes[i];
        if (posOut) *posOut = i;
        return nullptr;
    }
};

template <typename V> class nqIMap : public nqTextMap<V, true>
{
};

class nqMap : public nqTextMap<void*, false>
{
};

// Unsigned-integer-keyed map.
template <typename V = void*> class nqVMap
{
  public:
    struct defNode
    {
        uint32_t key = 0;
        V value{};
    };
    struct defTable
    {
        List<defNode*> nodes; // sorted by ascending key
        ~defTable() { nodes.DeleteAll(); }
    };

    List<defTable*> m_buckets;

    nqVMap() { Reset(NQ_MAP_BUCKETS); }
    nqVMap(const nqVMap&) = delete;
    nqVMap& operator=(const nqVMap&) = delete;
    virtual ~nqVMap() { m_buckets.DeleteAll(); }

    defNode* Get(uint32_t key)
    {
        defTable* table;
        int pos;
        defNode* node = Search(key, &table, &pos, true);
        if (node) return node;
        node = new defNode;
        node->key = key;
        List<defNode*>& nodes = table->nodes;
        nodes.Add(nullptr);
        for (int i = nodes.m_count - 1; i > pos; i--)
            nodes.m_data[i] = nodes.m_data[i - 1];
        nodes.m_data[pos] = node;
        return node;
    }
    void Set(uint32_t key, const V& value) { Get(key)->value = value; }
    defNode* Find(uint32_t key) { return Search(key, nullptr, nullptr, false); }
    bool Lookup(uint32_t key, V* out)
    {
        defNode* node = Find(key);
        if (!node) return false;
        if (out) *out = node->value;
        return true;
    }
    bool Lookup(uint32_t key, V& out) { return Lookup(key, &out); }
    void Reset(int buckets)
    {
        m_buckets.DeleteAll();
        if (buckets < 1) buckets = 1;
        m_buckets.Resize(buckets);
        for (int i = 0; i < buckets; i++)
            m_buckets.m_data[i] = nullptr;
    }
    void Reset() { Reset(m_buckets.m_count); }

  private:
    defNode* Search(uint32_t key, defTable** tableOut, int* posOut, bool create)
    {
        uint32_t bucket = key % (uint32_t)m_buckets.m_count;
        defTable* table = m_buckets.m_data[bucket];
        if (!table)
        {
            if (!create) return nullptr;
            table = new defTable;
            m_buckets.m_data[bucket] = table;
        }
        if (tableOut) *tableOut = table;
        defNode** nodes = table->nodes.m_data;
        int lo = 0, hi = table->nodes.m_count;
        while (lo < hi)
        {
            int mid = (lo + hi) >> 1;
            if (nodes[mid]->key < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (posOut) *posOut = lo;
        if (lo < table->nodes.m_count && nodes[lo]->key == key) return nodes[lo];
        return nullptr;
    }
};

} // namespace nq

using nq::nqIMap;
using nq::nqMap;
using nq::nqVMap;
