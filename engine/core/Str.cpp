#include "engine/core/Str.h"

#include <cstring>

const char* NQSTR::Set(const char* text)
{
    if (!text || !*text)
    {
        m_buffer.Free();
        m_text = nullptr;
        m_length = 0;
        return m_text;
    }
    size_t len = strlen(text);
    if (len > 0x7FFFFFFEu) throw std::bad_alloc();
    // The text may lie inside our own array (self-assignment or a tail of
    // it): growing could free it, so keep a copy in that rare case.
    bool inside = m_buffer.m_data && text >= m_buffer.m_data && text < m_buffer.m_data + m_buffer.m_capacity;
    if (inside && (int)len + 1 > m_buffer.m_capacity)
    {
        NQSTR copy(text); // cannot happen for a zero-terminated text in our array, kept for safety
        return Set(copy.m_text);
    }
    m_buffer.Resize((int)len + 1);
    m_text = m_buffer.m_data;
    m_length = (int)len;
    if (text != m_text) memmove(m_text, text, len + 1);
    return m_text;
}

char* NQSTR::Insert(int position, const char* bytes, int n)
{
    if (position < 0 || position > m_length || n <= 0 || !bytes) return m_text;
    if ((long long)m_length + n + 1 > 0x7FFFFFFF) throw std::bad_alloc();
    // Bytes taken from our own array would move or be freed by the resize.
    char* tmp = nullptr;
    if (m_buffer.m_data && bytes >= m_buffer.m_data && bytes < m_buffer.m_data + m_buffer.m_capacity)
    {
        tmp = new char[n];
        memcpy(tmp, bytes, n);
        bytes = tmp;
    }
    bool wasEmpty = m_text == nullptr;
    m_buffer.Resize(m_length + n + 1);
    m_text = m_buffer.m_data;
    if (wasEmpty) m_text[0] = 0;
    memmove(m_text + position + n, m_text + position, m_length - position + 1);
    memcpy(m_text + position, bytes, n);
    m_length += n;
    m_text[m_length] = 0;
    delete[] tmp;
    return m_text;
}

char* NQSTR::Erase(int position, int n)
{
    if (position < 0 || n < 0 || (long long)position + n > m_length) return m_text;
    if (position + n < m_length) memmove(m_text + position, m_text + position + n, m_length - (position + n));
    m_length -= n;
    if (m_length < 1)
    {
        m_buffer.Free();
        m_text = nullptr;
        m_length = 0;
    }
    else
        m_text[m_length] = 0;
    return m_text;
}

bool NQSTR::operator==(const NQSTR& other) const
{
    if (m_length != other.m_length) return false;
    if (m_length == 0) return true;
    return memcmp(m_text, other.m_text, m_length) == 0;
}

int TextSize(const char* text)
{
    return text ? (int)strlen(text) + 1 : 1;
}

int CharCount(const char* text)
{
    if (!text) return 0;
    const unsigned char* p = (const unsigned char*)text;
    int count = 0;
    while (*p)
    {
        count++;
        if (*p & 0x80)
        {
            if (!p[1]) break;
            p += 2;
        }
        else
            p++;
    }
    return count;
}
