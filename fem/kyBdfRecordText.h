#pragma once
// The record text of a card (its first tokens, each padded to nine
// characters), held as Latin-1 bytes when every character fits and as
// UTF-16 otherwise. The characters live in the reader's card arena for the
// cards of a reader, on the heap for any other card.

#include <QString>

class kyBdfCardArena;

class kyBdfRecordText
{
public:
    kyBdfRecordText() = default;
    ~kyBdfRecordText() { clear(); }

    bool isEmpty() const { return m_size == 0; }
    int size() const { return m_size; }
    QString toString() const;
    operator QString() const { return toString(); }

    bool operator==(const QString& other) const;
    bool operator==(const char* latin1) const { return *this == QString::fromLatin1(latin1); }
    bool operator!=(const QString& other) const { return !(*this == other); }

    // Replaces the text by size characters that the caller writes through
    // the returned pointers: latin1 when wide is false, else utf16. The room
    // comes from the arena when it is not null.
    void assign(int size, bool wide, kyBdfCardArena* arena, char** latin1, QChar** utf16);
    void clear();

    kyBdfRecordText(const kyBdfRecordText&) = delete;
    kyBdfRecordText& operator=(const kyBdfRecordText&) = delete;

private:
    void* m_chars = nullptr;
    int m_size = 0;
    bool m_wide = false;
    bool m_heap = false;
};
