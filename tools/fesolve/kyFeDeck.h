#pragma once
// A run deck read into cards: executive control, case control (the sets it
// selects), and the bulk data of the deck and of the files it includes, each
// card with its fields and the file and line it starts on. Small-field,
// large-field and free-field records with their continuation lines are read;
// INCLUDE names a file beside the including file, never outside the deck's
// own folder.

#include <QString>
#include <QStringList>
#include <QVector>

struct kyFeCard
{
    QString name;        // upper case, without the large-field '*'
    QStringList fields;  // data fields in order, eight per logical line, trimmed
    QString file;
    int line = 0;

    QString field(int k) const { return k < fields.size() ? fields.at(k) : QString(); }
    QString place() const;
};

class kyFeDeck
{
public:
    // False with error set when a file cannot be read, an INCLUDE leaves the
    // deck's folder or the case control asks for what the solver cannot do.
    bool read(const QString& path);

    QVector<kyFeCard> cards;
    // Set ids the case control selects, 0 when it selects none.
    int spcSet = 0;
    int loadSet = 0;
    int mpcSet = 0;
    QString error;

private:
    bool readFile(const QString& path, bool bulkOnly, int depth);
    QString m_root;   // canonical folder of the main deck
};

// A Nastran real: "1.5", "1.5E3", "1.5+3", "-.5-2", "7.D4"; an integer reads
// too. False when the text is none.
bool kyFeReal(const QString& text, double* value);
// An integer field; false when the text is none.
bool kyFeInt(const QString& text, int* value);
