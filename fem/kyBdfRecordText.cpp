/*
 * Keeps a text in one untyped block, with a flag telling whether its characters take one byte or
 * two. assign sizes the block and hands out a pointer, the caller fills it, and toString or a
 * comparison reads it by that flag.
 */
#include "kyBdfRecordText.h"

#include "kyBdfCardArena.h"

#include <cstring>

QString kyBdfRecordText::toString() const
{
    if (m_size == 0)
        return QString();
    if (m_wide)
        return QString(static_cast<const QChar*>(m_chars), m_size);
    return QString::fromLatin1(static_cast<const char*>(m_chars), m_size);
}

bool kyBdfRecordText::operator==(const QString& other) const
{
    if (other.size() != m_size)
        return false;
    if (m_wide)
        return std::memcmp(m_chars, other.constData(), size_t(m_size) * sizeof(QChar)) == 0;
    const uchar* p = static_cast<const uchar*>(m_chars);
    const QChar* q = other.constData();
    for (int i = 0; i < m_size; ++i)
        if (q[i].unicode() != p[i])
            return false;
    return true;
}

void kyBdfRecordText::clear()
{
    // Arena room is only forgotten, since the arena owns it; m_heap marks the room this object
    // must free itself.
    if (m_heap)
        ::operator delete(m_chars);
    m_chars = nullptr;
    m_size = 0;
    m_wide = false;
    m_heap = false;
}

void kyBdfRecordText::assign(int size, bool wide, kyBdfCardArena* arena, char** latin1, QChar** utf16)
{
    clear();
    const size_t bytes = size_t(size) * (wide ? sizeof(QChar) : 1);
    // Size 0 allocates nothing, so both returned pointers are null.
    if (bytes > 0) {
        m_heap = arena == nullptr;
        m_chars = arena ? arena->allocate(bytes, wide ? alignof(QChar) : 1) : ::operator new(bytes);
    }
    m_size = size;
    m_wide = wide;
    *latin1 = wide ? nullptr : static_cast<char*>(m_chars);
    *utf16 = wide ? static_cast<QChar*>(m_chars) : nullptr;
}
