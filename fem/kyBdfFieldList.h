#pragma once
// The field objects of a card in card order: first the card's own fields,
// which sit one after the other in one block of the card (16 bytes each, 24
// for a text), then any that the
// card appends (the value lists of the variable-length cards). Holds no
// field object itself; it only finds them.

#include <QtGlobal>

class kyBdfField;

class kyBdfFieldList
{
public:
    kyBdfFieldList() = default;
    ~kyBdfFieldList() { clear(); }

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    kyBdfField* at(int index) const
    {
        if (index >= m_fixed)
            return m_extra[index - m_fixed];
        long offset = 16 * long(index);
        // Each text before the field takes 8 more bytes.
        for (quint64 texts = m_textMask & ((quint64(1) << index) - 1); texts; texts &= texts - 1)
            offset += 8;
        return reinterpret_cast<kyBdfField*>(m_base + offset);
    }
    kyBdfField* operator[](int index) const { return at(index); }

    // The card's own fields: count objects (at most 64) from base on, the
    // texts where textMask has bit i set.
    void setFixed(char* base, quint64 textMask, int count)
    {
        m_base = base;
        m_textMask = textMask;
        m_fixed = count;
        m_size = count + m_extraCount;
    }
    void append(kyBdfField* field);
    // Forgets every field.
    void clear();

    class const_iterator
    {
    public:
        const_iterator(const kyBdfFieldList* list, int index) : m_list(list), m_index(index) {}
        kyBdfField* operator*() const { return m_list->at(m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const kyBdfFieldList* m_list;
        int m_index;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

    kyBdfFieldList(const kyBdfFieldList&) = delete;
    kyBdfFieldList& operator=(const kyBdfFieldList&) = delete;

private:
    char* m_base = nullptr;
    kyBdfField** m_extra = nullptr;
    quint64 m_textMask = 0;
    int m_fixed = 0;
    int m_size = 0;
    int m_extraCount = 0;
    int m_extraCapacity = 0;
};
