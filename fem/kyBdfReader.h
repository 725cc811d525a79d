#pragma once
// Reads the fixed-column text of Nastran bulk-data files into card objects:
// small-field and large-field records with their continuation lines, INCLUDE
// statements and "$PART" comment lines. After the last file of a load it sorts
// the cards into classification lists, renumbers their ids and converts grid
// coordinates to the basic system. One reader serves one load.

#include "kyBdfCardArena.h"
#include "kyBdfElementAbstract.h"
#include "kyBdfPartRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

class QTextStream;
class kyLoadingSignals;

// The classification lists of a reader, in order.
enum kyBdfSpec {
    kySPEC_PSOLID = 0,
    kySPEC_PSHELL = 1,
    kySPEC_PROD = 2,
    kySPEC_PBAR = 3,
    kySPEC_PBEAM = 4,
    kySPEC_PFAST = 5,
    kySPEC_PBUSH = 6,
    kySPEC_GRID = 7,
    kySPEC_POINT = 8,
    kySPEC_MATERIALS = 9,
    kySPEC_ELEMENTS = 10,
    kySPEC_COORDS = 11,
    kySPEC_EXTRA = 12,
    kySPEC_NUM_RECORDS = 13
};

// Number of id maps: one for each list kySPEC_PSOLID .. kySPEC_ELEMENTS.
constexpr int kyBdfIdMapCount = 11;

class kyBdfReader
{
public:
    kyBdfReader();
    ~kyBdfReader();

    // Deletes every card and map and empties every list and text.
    void clear();

    // Reads one file's text into cards. False on the first error, with
    // errorMessage set. The loading signals go to widget when it is not null.
    bool readStream(QTextStream& stream, kyLoadingSignals* widget);
    // Advances fileIndex and returns that file name, empty past the end.
    QString nextFileName();
    QString fileNameAt(int index) const;
    QString getErrorMessage() const { return errorMessage; }
    void setErrorMessage(const QString& text) { errorMessage = text; }

    // The bytes of one file: a ".qz" container (the path holds ".qz" in any
    // letter case) is decompressed. False with *error set when the file cannot
    // be opened or the container is damaged.
    static bool loadFileText(const QString& path, QByteArray* text, QString* error);
    // Reads one file of the list (plain or compressed) with readStream.
    bool readFile(const QString& path, kyLoadingSignals* widget);
    // Appends the main file to fileNames and reads it and every file it
    // includes, in the order met. The finishing steps are not run.
    bool readFiles(const QString& mainPath, kyLoadingSignals* widget);

    // The longest range of scalar-point ids a card may expand to; a longer
    // one can only come from a damaged card.
    static constexpr qint64 maxScalarPointRange = 10000000;
    // The largest file (or decompressed text) the reader takes: its text
    // must fit one string.
    static constexpr qint64 maxFileBytes = (qint64(1) << 30) - (qint64(1) << 20);

    // "(file F, line L)" for a place in the files of this reader.
    QString where(int file, int line) const;
    // Where a card's record starts, as where() gives it.
    QString cardPlace(const kyBdfElementAbstract& card) const;
    // What the read skipped and says so: free-field records of known cards
    // and the intermediate PBEAM stations; one line each, empty when none.
    QString skippedSummary() const;
    // The records of the cards that the program's own decks hold and the
    // model does not use (FORCE, SPCD, SPCADD, MPCADD, LOAD, ENDDATA), by
    // name: one line naming the main file, empty when none was met.
    QString passedOverSummary() const;
    // Records in unrecognizedText.
    int unrecognizedCount() const;

    // Finishing steps after the last file, in this order.
    void postProcess();
    bool reportPartGroups();
    void writeRecognizedLog(const QString& fileName);
    void logUnrecognized(const QString& fileName);

    bool classifyCards();
    void convertGridCoordinates();
    void renumberPartProperties();

    // A new card object of the named class, null for a name the reader does
    // not know.
    static kyBdfElementAbstract* createCard(QStringView name);

    // Internal steps, exposed for tests.
    static void splitLine(QString& line, QStringRef* name, QStringRef* data, QStringRef* continuation);
    static bool tokenizeRecord(QString& record, kyBdfTokens* tokens, int* width);
    void readPartComment(const QString& line);

    // One entry per file read: the property cards of each kind created while
    // reading it.
    QVector<std::array<int, 7>> fileKindCounts;
    QString unrecognizedText;
    // Records of the cards passed over (kept out of unrecognizedText), by
    // card name.
    QHash<QString, int> passedOver;
    QString errorMessage;
    QVector<QString> fileNames;
    int fileIndex = 0;
    QVector<kyBdfElementAbstract*> cards;
    int* idMaps[kyBdfIdMapCount];
    int idMapCounts[kyBdfIdMapCount];
    QVector<kyBdfElementAbstract*> cardLists[kySPEC_NUM_RECORDS];
    QVector<kyBdfPartRecord> partRecords;
    // Free-field (comma-separated) records whose name is a known card: not
    // read, counted, and the place of the first.
    int freeFieldCount = 0;
    QString freeFieldFirst;
    // Notes on what a card could not keep (intermediate PBEAM stations).
    QStringList warnings;
    // Where a relative INCLUDE of a file outside the main deck's folder was
    // found (beside the including file, or in the main deck's folder); each
    // also goes to the session log.
    QStringList includeNotes;

    kyBdfReader(const kyBdfReader&) = delete;
    kyBdfReader& operator=(const kyBdfReader&) = delete;

private:
    bool readText(kyLoadingSignals* widget);
    bool readString(const QString& text, kyLoadingSignals* widget);
    bool readLine(QString* line);
    bool atEnd() const;
    void skipToBulkData();
    bool readRecord(QString* lookahead, bool* haveLookahead);
    void appendRecordLine(const QString& line, int dataLength, bool lineLarge, int* used);
    bool readInclude(const QString& line, int lineNumber);
    void noteFreeField(const QStringRef& name, int lineNumber);
    static qint64 rangeLength(const kyBdfElementAbstract& card, int index);
    void fail(const QString& text, int line);
    void setIdMap(int list, QVector<int>& pairs, int count);
    // A new card of kCards[index] in the arena.
    kyBdfElementAbstract* makeCard(int index);

    // The cards of this reader live here until clear.
    kyBdfCardArena m_arena;

    QString m_record;
    QString m_includeProblem;
    kyBdfTokens m_tokens;
    int m_lineNumber = 0;
    // Index in partRecords of each part number.
    QHash<int, int> m_partIndex;
    // Width in which m_record lays out its fields (8 or 16).
    int m_recordWidth = 8;
    // Bytes of every file read so far, and the ids that the range cards
    // read so far expand to.
    qint64 m_deckBytes = 0;
    qint64 m_rangeTotal = 0;
    // The text being read: bytes, one character each, or (for text that
    // Latin-1 cannot hold) characters.
    const char* m_text = nullptr;
    const QChar* m_wide = nullptr;
    qint64 m_textPos = 0;
    qint64 m_textSize = 0;
};
