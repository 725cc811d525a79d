/*
 * Grows and empties the array of pointers to the fields that a card appends after its fixed ones;
 * capacity starts at 8 and doubles, and the field objects themselves are never deleted here.
 */
#include "kyBdfFieldList.h"

#include <algorithm>

void kyBdfFieldList::append(kyBdfField* field)
{
    if (m_extraCount == m_extraCapacity) {
        const int capacity = std::max(8, 2 * m_extraCapacity);
        kyBdfField** grown = new kyBdfField*[size_t(capacity)];
        std::copy(m_extra, m_extra + m_extraCount, grown);
        delete[] m_extra;
        m_extra = grown;
        m_extraCapacity = capacity;
    }
    m_extra[m_extraCount++] = field;
    ++m_size;
}

void kyBdfFieldList::clear()
{
    delete[] m_extra;
    m_extra = nullptr;
    m_base = nullptr;
    m_textMask = 0;
    m_fixed = 0;
    m_size = 0;
    m_extraCount = 0;
    m_extraCapacity = 0;
}
