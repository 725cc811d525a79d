#pragma once
// Root of the fixture terms: one object that acts on the stack of parts at a
// location (a rivet, fastener, drill, black-fix fastener, clamp, probe or the
// hole itself). Every kind shares the kind code, the text block of the library
// and installed-fixtures files, and the binary record of the stages file.

#include "calculation/kyTermKind.h"
#include "common/kyV3d.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cstdint>

class QIODevice;
class kyRecordReader;
class kyRecordWriter;
class kyTextCursor;

class kyThroughConnectionTerm
{
public:
    kyThroughConnectionTerm() = default;
    virtual ~kyThroughConnectionTerm() = default;

    // Parses one text block whose "type" token starts at text (a NUL-terminated
    // 8-bit buffer); on success *rest is the position after the block. False
    // at the first key that does not match or once a value that should be a
    // number is none (then *rest is where the block broke: that value, or the
    // token after the key); what was read before stays set.
    virtual bool readText(const char* text, const char** rest);
    // Why the name of the text block whose "type" token starts at text
    // cannot be read as it stands (readText keeps the first 30 characters
    // of a longer one): the words of a typed name refused for its length,
    // with *at where the name starts. Empty when the name fits.
    static QString overlongName(const char* text, const char** at);
    // Appends the text block to an open device; true.
    virtual bool writeText(QIODevice* device) const;
    // The text of a fixture set file ("numFixtures=N" and the terms' blocks),
    // as the installed-fixtures files and the fixture library hold it.
    static QByteArray setText(const QVector<kyThroughConnectionTerm*>& terms);
    // Copies the settings of another term into this one.
    virtual void copyFrom(const kyThroughConnectionTerm& other);
    // Appends the binary record, type code first.
    virtual bool writeBinary(QIODevice* device) const;
    // Reads the binary record that follows its type code. False when the
    // record is truncated or a count or length does not fit in the rest of
    // the device.
    virtual bool readBinary(QIODevice* device);
    virtual QString typeName() const = 0;
    // ARGB colour of the display state: 0 normal, 1 highlighted, 2 selected.
    virtual uint32_t stateColor(int state) const = 0;

    // A new term of the same kind with copyFrom(*this) applied; null for a
    // kind code outside 0..6. The caller owns it.
    kyThroughConnectionTerm* clone() const;
    // Rivets, fasteners and drills sit in holes.
    bool isHoleFixture() const;
    // Equal in every member of the common part that a term's text carries
    // (kind, name, index, ids, pivot, texture coordinates, normal, geometry
    // type, parts and positions, field mask); the display flags (highlighted,
    // selected) do not count.
    bool sameValues(const kyThroughConnectionTerm& other) const;
    // sameValues and the same display flags.
    bool operator==(const kyThroughConnectionTerm& other) const;
    bool operator!=(const kyThroughConnectionTerm& other) const { return !(*this == other); }
    // The value of the last one or two digits of the name, 0 without.
    int nameNumber() const;
    // The kind's name prefix followed by n, two digits at least.
    void setNumberedName(int n);
    // Sorts the parts ascending, carrying their start and end positions.
    void sortPartsAscending();
    int partCount() const { return partIndices.size(); }

    int type = -1;
    QString name = QStringLiteral("NONAME");
    int index = -1;
    int subAreaIndex = -1;
    int pivotPartIndex = -1;
    int pivotCellIndex = -1;
    kyV3d pivotPosition;
    float uTexCoord = -1.0f;
    float vTexCoord = -1.0f;
    kyV3d normal = kyV3d(0.0f, 0.0f, 1.0f);
    int geometryType = 0;
    QVector<int> partIndices;
    QVector<kyV3d> startPositions;
    QVector<kyV3d> endPositions;
    bool highlighted = false;
    bool selected = false;
    bool treeCurrent = false;
    int drawPartSlot = 0;
    uint32_t fieldMask = 0;
    QVector<int> netLocations;
    // The stamp of the results (kyCalcNetSet::resultsStamp) the term's shown
    // value (a clamp's or probe's result, a fixture's displayed value) was
    // taken from; 0 for none. Values copied from another term are none.
    quint64 valueStamp = 0;
    // A clamp's or probe's result while it is not computed.
    static constexpr float notComputed = 3.4e38f;

protected:
    // The base block and record shared by every kind.
    bool readBaseText(kyTextCursor& cursor);
    void writeBaseText(QIODevice* device) const;
    void writeBaseRecord(kyRecordWriter& writer) const;
    void readBaseRecord(kyRecordReader& reader);
    // Writes one line of a text block, CR LF appended.
    static void writeLine(QIODevice* device, const QString& line);
    static QString realText(float value);
    static QString vectorText(const kyV3d& v);
    // The fields shared by every kind, for copyFrom.
    void copyCommon(const kyThroughConnectionTerm& other);
    // The force along the normal of a force vector (signed: negative when
    // the vector points against the normal). A result within 1e-5 of its
    // own size from a whole number other than 0 is that number (the noise
    // of a printed vector); any other force is kept as given, however small.
    float forceAlongNormal(const kyV3d& force) const;
};
