/*
 * Owns a list of monitor points and fills it from monitor files in text or binary form. readFile
 * loads the whole file, hands the bytes to parseText or parseBinary, and only after a full parse
 * merges the resulting ReadFile into the list, matching points by name. Both parsers walk six
 * sections in type order 0 to 5 and check sizes against the bytes left before they allocate. The
 * type number ties everything together: it indexes the component counts, picks the description
 * table and selects the class that create builds.
 */
#include "kyMonitorPointSet.h"

#include "common/kyMainServices.h"

#include "kyMonitorPoint2D.h"
#include "kyMonitorPoint3D.h"
#include "kyMonitorPointBar.h"
#include "kyMonitorPointBeam.h"
#include "kyMonitorPointNode.h"
#include "kyMonitorPointRod.h"

#include "common/kyInputFile.h"
#include "common/kyKeywords.h"
#include "common/kyLocal8Bit.h"
#include "common/kyScanners.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

const char* const descriptionsNode[12] = {
    "Translation in global x direction", "Translation in global y direction",
    "Translation in global z direction", "Rotation over global Ox axis", "Rotation over global Oy axis",
    "Rotation over global Oz axis", "Reaction force in global x direction",
    "Reaction force in global y direction", "Reaction force in global z direction",
    "Moment about global Ox axis", "Moment about global Oy axis", "Moment about global Oz axis"};
const char* const descriptions3D[40] = {
    "xx stress component ", "yy stress component ", "zz stress component ", "xy stress component ",
    "xz stress component ", "yz stress component ", "1st principal stress value",
    "2nd principal stress value", "3rd principal stress value", "1st principal stress axis x",
    "1st principal stress axis y", "1st principal stress axis z", "2nd principal stress axis x",
    "2nd principal stress axis y", "2nd principal stress axis z", "3rd principal stress axis x",
    "3rd principal stress axis y", "3rd principal stress axis z", "Mean pressure", "Von Mises stress",
    "xx strain component", "yy strain component", "zz strain component", "xy strain component",
    "xz strain component", "yz strain component", "1st principal strain value",
    "2nd principal strain value", "3rd principal strain value", "1st principal strain axis x",
    "1st principal strain axis y", "1st principal strain axis z", "2nd principal strain axis x",
    "2nd principal strain axis y", "2nd principal strain axis z", "3rd principal strain axis x",
    "3rd principal strain axis y", "3rd principal strain axis z", "Volumetric strain",
    "Von Mises strain"};
const char* const descriptions2D[28] = {
    "xx stress component on A", "yy stress component on A", "xy stress component on A",
    "Principal stress A angle", "Principal stress A max", "Principal stress A min", "Von Misses stress A",
    "xx strain component on A", "yy strain component on A", "xy strain component on A",
    "Principal strain A angle", "Principal strain A max", "Principal strain A min", "Von Misses strain A",
    "xx stress component on B", "yy stress component on B", "xy stress component on B",
    "Principal stress B angle", "Principal stress B max", "Principal stress B min", "Von Misses stress B",
    "xx strain component on B", "yy strain component on B", "xy strain component on B",
    "Principal strain B angle", "Principal strain B max", "Principal strain B min", "Von Misses strain B"};
const char* const descriptionsRod[4] = {"Axial stress component", "Torsional stress component",
                                        "Axial strain component", "Torsional strain component"};
// Bar points (type 4) use this table too, shifted by two, so a change to its order or length
// affects both kinds.
const char* const descriptionsBeam[8] = {
    "Maximum of normal stress component in A", "Minimum of normal stress component in A",
    "Maximum of normal strain component in A", "Minimum of normal strain component in A",
    "Maximum of normal stress component in B", "Minimum of normal stress component in B",
    "Maximum of normal strain component in B", "Minimum of normal strain component in B"};

// Indexed by type; each entry must equal the count the class's constructor passes to its base and,
// except for bars, the length of its description table, since monitorComponentDescription bounds
// its index with it. For bars, 10 is two fixed texts plus the 8 beam entries.
const int componentCounts[6] = {12, 40, 28, 4, 10, 8};

// One point as a file gives it, before it is merged into the set.
struct ReadPoint {
    int type = 0;
    QString name;
    kyV3d position;
    int part = -1;
    QVector<float> coefficients;
};

struct ReadFile {
    int nodeCount = 0;
    QVector<ReadPoint> points;
};

// Text form: tokens over the NUL-terminated content.
class TextCursor
{
public:
    TextCursor(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    // False at the end of the text.
    bool token(char* buffer, int size)
    {
        while (m_p < m_end && isScanSeparator(*m_p))
            ++m_p;
        if (m_p >= m_end || *m_p == '\0')
            return false;
        m_p = scanToken(m_p, buffer, size);
        return true;
    }
    bool key(const char* word)
    {
        char buffer[64];
        return token(buffer, sizeof buffer) && std::strcmp(buffer, word) == 0;
    }
    bool integer(int* value)
    {
        if (!atToken())
            return false;
        m_p = scanInt(m_p, value);
        return true;
    }
    // False also for a number that is not finite ("nan", "inf").
    bool real(float* value)
    {
        if (!atToken())
            return false;
        bool finite = true;
        m_p = scanFloat(m_p, value, &finite);
        return finite;
    }
    qint64 left() const { return m_end - m_p; }

private:
    bool atToken()
    {
        while (m_p < m_end && isScanSeparator(*m_p))
            ++m_p;
        return m_p < m_end && *m_p != '\0';
    }

    const char* m_p;
    const char* m_end;
};

bool parseText(const QByteArray& bytes, ReadFile& out)
{
    TextCursor c(bytes.constData(), bytes.constData() + bytes.size());
    int unused = 0;
    if (!c.key("CalcNetNumNodes") || !c.integer(&out.nodeCount) || out.nodeCount < 0 || !c.key("numDOF")
        || !c.integer(&unused))
        return false;
    // Sections must come in this order and all six must be present, even those with a count of 0,
    // which end right after the count.
    for (int t = 0; t < 6; ++t) {
        int count = 0, params = 0;
        // The temporary Latin-1 array lives until the whole condition is evaluated, so its pointer
        // stays valid inside key. A count above the bytes left cannot be real, as a point takes
        // far more than one byte.
        if (!c.key("type") || !c.key(monitorPointTypeName(t).toLatin1().constData()) || !c.key("count")
            || !c.integer(&count) || count < 0 || count > c.left())
            return false;
        if (count == 0)
            continue;
        if (!c.key("params") || !c.integer(&params) || params < 0)
            return false;
        // Every coefficient is a token of one byte at least.
        const qint64 values = qint64(params) * out.nodeCount;
        for (int i = 0; i < count; ++i) {
            ReadPoint p;
            p.type = t;
            char name[32];
            // values is compared with the bytes left before the resize below, so the file's size
            // limits the allocation: 12 params for 1000 nodes need at least 12000 bytes here. The
            // test is repeated for each point, as earlier points have used up part of the text.
            if (!c.key("name") || !c.token(name, sizeof name) || !c.key("pos") || !c.real(&p.position.x)
                || !c.real(&p.position.y) || !c.real(&p.position.z) || !c.key("part") || !c.integer(&p.part)
                || values > c.left())
                return false;
            p.name = kyFromLocal8Bit(QByteArray(name));
            p.coefficients.resize(int(values));
            for (qint64 k = 0; k < values; ++k)
                if (!c.real(&p.coefficients[int(k)]))
                    return false;
            out.points.append(p);
        }
    }
    return true;
}

// Binary form: little-endian fields, every one checked against the bytes left.
class BinaryCursor
{
public:
    explicit BinaryCursor(const QByteArray& bytes) : m_bytes(bytes) {}

    bool int32(int* value)
    {
        if (left() < 4)
            return false;
        *value = qFromLittleEndian<int32_t>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    // False also for a value that is not finite.
    bool real(float* value)
    {
        int bits;
        if (!int32(&bits))
            return false;
        std::memcpy(value, &bits, 4);
        return std::isfinite(*value);
    }
    // int32 length L, L characters and a NUL; the text up to the first NUL.
    bool string(QByteArray* text)
    {
        int length;
        if (!int32(&length) || length < 0 || qint64(length) + 1 > left())
            return false;
        const char* s = m_bytes.constData() + m_pos;
        *text = QByteArray(s, int(strnlen(s, size_t(length))));
        // The position moves by the stated length, not the text's: a length of 5 holding ab, NUL,
        // cd yields ab, yet 6 bytes are passed over.
        m_pos += qint64(length) + 1;
        return true;
    }
    qint64 left() const { return m_bytes.size() - m_pos; }

private:
    const QByteArray& m_bytes;
    qint64 m_pos = 0;
};

// Expects the same six sections as parseText, without the keywords; the second int32 is skipped,
// and a string must match the type's name.
bool parseBinary(const QByteArray& bytes, ReadFile& out)
{
    BinaryCursor c(bytes);
    int unused;
    if (!c.int32(&out.nodeCount) || out.nodeCount < 0 || !c.int32(&unused))
        return false;
    // The smallest point: an empty name (4 + 1), position, part.
    const qint64 minPointBytes = 5 + 12 + 4;
    for (int t = 0; t < 6; ++t) {
        QByteArray typeName;
        int count = 0, params = 0;
        // With 21 bytes as the minimum, a count of 10 needs at least 210 bytes left. The product
        // is taken in 64 bits so a large count cannot wrap.
        if (!c.string(&typeName) || typeName != monitorPointTypeName(t).toLatin1() || !c.int32(&count)
            || count < 0 || qint64(count) * minPointBytes > c.left())
            return false;
        if (count == 0)
            continue;
        if (!c.int32(&params) || params < 0)
            return false;
        const qint64 values = qint64(params) * out.nodeCount;
        for (int i = 0; i < count; ++i) {
            ReadPoint p;
            p.type = t;
            QByteArray name;
            // values can reach nearly 2^62, so the bytes left are divided by 4 instead of values
            // being multiplied, which could overflow.
            if (!c.string(&name) || !c.real(&p.position.x) || !c.real(&p.position.y) || !c.real(&p.position.z)
                || !c.int32(&p.part) || values > c.left() / 4)
                return false;
            p.name = kyFromLocal8Bit(name);
            p.coefficients.resize(int(values));
            for (qint64 k = 0; k < values; ++k)
                if (!c.real(&p.coefficients[int(k)]))
                    return false;
            out.points.append(p);
        }
    }
    return true;
}

} // namespace

// An unknown type yields 0, so a loop up to the count does nothing and an index check against it
// fails.
int monitorComponentCount(int type)
{
    return (type >= 0 && type < 6) ? componentCounts[type] : 0;
}

QString monitorComponentDescription(int type, int index)
{
    if (index < 0 || index >= monitorComponentCount(type))
        return QString();
    switch (type) {
    case 0: return QString::fromLatin1(descriptionsNode[index]);
    case 1: return QString::fromLatin1(descriptions3D[index]);
    case 2: return QString::fromLatin1(descriptions2D[index]);
    case 3: return QString::fromLatin1(descriptionsRod[index]);
    case 4:
        if (index == 0)
            return QStringLiteral("Axial force");
        if (index == 1)
            return QStringLiteral("Axial strain");
        // Index 2 maps to beam entry 0 and index 9 to entry 7.
        return QString::fromLatin1(descriptionsBeam[index - 2]);
    default: return QString::fromLatin1(descriptionsBeam[index]);
    }
}

kyMonitorPointSet::~kyMonitorPointSet()
{
    clear();
}

// Appends a new point of the class for type, which the set then owns. Returns 0, or 37 for an
// unknown type with the list left as it was.
int kyMonitorPointSet::create(int type)
{
    kyMonitorPointAbstract* p = nullptr;
    switch (type) {
    case 0: p = new kyMonitorPointNode; break;
    case 1: p = new kyMonitorPoint3D; break;
    case 2: p = new kyMonitorPoint2D; break;
    case 3: p = new kyMonitorPointRod; break;
    case 4: p = new kyMonitorPointBar; break;
    case 5: p = new kyMonitorPointBeam; break;
    default: return 37;
    }
    m_points.append(p);
    return 0;
}

void kyMonitorPointSet::clear()
{
    // qDeleteAll frees the objects but leaves the pointers in the list, so the list must be
    // emptied before it is walked again.
    qDeleteAll(m_points);
    m_points.clear();
}

// Linear search; the first match wins, and the pointer remains owned by the set, so it dangles
// after clear or copyFrom from another set.
kyMonitorPointAbstract* kyMonitorPointSet::findByName(const QString& name) const
{
    for (kyMonitorPointAbstract* p : m_points)
        if (p->name == name)
            return p;
    return nullptr;
}

void kyMonitorPointSet::copyFrom(const kyMonitorPointSet& other)
{
    // Without this check clear would delete the very points about to be cloned.
    if (&other == this)
        return;
    clear();
    for (const kyMonitorPointAbstract* p : other.m_points)
        m_points.append(p->clone());
}

// Returns 0 on success, 1 for an index outside names or a read result not listed below, and 3 for
// the listed read failures or a wrong layout. Each failure returns before the merge, so the set
// keeps its points. A bad index leaves error untouched.
int kyMonitorPointSet::readFile(int index, const QStringList& names, QString* error)
{
    if (index < 0 || index >= names.size())
        return 1;
    const QString path = names.at(index);
    QByteArray bytes;
    switch (kyInputFile::readAll(path, kyInputFile::monitorFileBytes, bytes, error)) {
    case kyInputFile::Ok:
        break;
    case kyInputFile::TooLarge:
    case kyInputFile::ReadError:
    case kyInputFile::NoMemory:
        return 3;
    default:
        return 1;
    }

    ReadFile read;
    const bool ok = path.contains(QLatin1String(".bnr")) ? parseBinary(bytes, read) : parseText(bytes, read);
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1: not a monitor file of the expected layout").arg(shownPath(path));
        return 3;
    }
    for (const ReadPoint& r : read.points) {
        // The name is the key: a known point is updated in place, so pointers to it stay valid and
        // its id, flag and highlighted mark survive. Two entries of one name in a file share one
        // point, and the later one wins.
        kyMonitorPointAbstract* p = findByName(r.name);
        if (!p) {
            // The parsers set type to 0..5 only, so create finds a class here and last() is the
            // new point.
            create(r.type);
            p = m_points.last();
        }
        p->name = r.name;
        static_cast<kyMonitorPointBase*>(p)->netNodeCount = read.nodeCount;
        p->position = r.position;
        p->part = r.part;
        p->coefficients = r.coefficients;
        // Earlier component values do not belong to the new coefficients, so a reload discards
        // them and puts the index values back.
        p->componentIndices();
    }
    return 0;
}
