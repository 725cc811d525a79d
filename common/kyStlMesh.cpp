/*
 * Turns a binary or ASCII STL file into one array of facets with a bounding box. The read loads
 * the whole file into memory, decides between the two layouts from the size and the first word,
 * and lets one parser, or one after the other, fill a temporary list. Only a complete list
 * replaces the mesh's array; the box and the corner normals are then derived from it. Both parsers
 * return 0, 2 for lack of memory or 4 for content that is no STL. ASCII numbers go through one
 * converter, which the separate vector parser for a line of text uses too.
 */
#include "common/kyStlMesh.h"

#include "common/kyMainServices.h"

#include "common/kyInputFile.h"

#include <QByteArray>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// The facet count takes the four bytes after the header, so the first record starts at byte 84.
constexpr int headerSize = 80;
// Twelve floats (normal and three vertices, 48 bytes) and a two-byte attribute word. Records
// follow each other without padding.
constexpr int facetRecordSize = 50;

// Reads the whole file into one buffer: a regular file of at most the
// bound of a mesh. A file no buffer can hold gives 2, like a failed
// allocation.
int readWholeFile(const QString& path, QByteArray& buffer, qint64& size, QString& why)
{
    switch (kyInputFile::readAll(path, kyInputFile::meshFileBytes, buffer, &why)) {
    case kyInputFile::Ok:
        size = buffer.size();
        return 0;
    case kyInputFile::TooLarge:
    case kyInputFile::NoMemory:
        return 2;
    case kyInputFile::ReadError:
        return 3;
    default:
        return 1;
    }
}

// Goes through an integer and memcpy because the records are 50 bytes apart, so a float can stand
// at an address that is no multiple of four. The bits are taken as they are: unlike the ASCII
// path, infinities and NaN are not turned into 0.
float readFloatLE(const char* p)
{
    const quint32 bits = qFromLittleEndian<quint32>(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

kyV3d readV3dLE(const char* p)
{
    return kyV3d(readFloatLE(p), readFloatLE(p + 4), readFloatLE(p + 8));
}

// The facet count of a binary file, or -1 when the file is too short.
qint64 binaryCount(const char* data, qint64 size)
{
    if (size < headerSize + 4)
        return -1;
    // Read as signed: a count with its top bit set comes out negative and is refused by
    // binaryFits.
    return qFromLittleEndian<qint32>(data + headerSize);
}

// Bytes after the last facet are allowed. The product is formed in 64 bits, so even the largest
// 32-bit count cannot overflow it.
bool binaryFits(qint64 n, qint64 size)
{
    return n >= 0 && headerSize + 4 + n * facetRecordSize <= size;
}

int parseBinary(const char* data, qint64 size, std::vector<kyStlFacet>& out, QString& why)
{
    const qint64 n = binaryCount(data, size);
    if (!binaryFits(n, size)) {
        why = size < headerSize + 4
            ? QStringLiteral("%1 bytes are too short for a binary STL file, and the text is no ASCII STL").arg(size)
            : QStringLiteral("the file is cut short or no STL: its binary facet count %1 needs %2 bytes, it has "
                             "%3, and its text is no ASCII STL")
                  .arg(n)
                  .arg(n >= 0 ? headerSize + 4 + n * facetRecordSize : -1)
                  .arg(size);
        return 4;
    }
    // The attribute word is kept only when the header begins with one of these two marks; in other
    // files it is read as 0. The comparison stays inside the buffer because binaryFits has already
    // required at least 84 bytes.
    const bool ownAttributes = std::memcmp(data, "STLE", 4) == 0 || std::memcmp(data, "STL ", 4) == 0;
    try {
        // The size is set once, before the loop, so memory can run out only here. Each element's
        // normal, vertices and attribute are overwritten below, so facets left in the list by an
        // earlier parser do no harm.
        out.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        why = QStringLiteral("no memory for %1 facets").arg(n);
        return 2;
    }
    const char* rec = data + headerSize + 4;
    for (qint64 i = 0; i < n; ++i, rec += facetRecordSize) {
        kyStlFacet& f = out[size_t(i)];
        f.normal = readV3dLE(rec);
        f.vertices[0] = readV3dLE(rec + 12);
        f.vertices[1] = readV3dLE(rec + 24);
        f.vertices[2] = readV3dLE(rec + 36);
        f.attribute = ownAttributes ? qFromLittleEndian<quint16>(rec + 48) : 0;
    }
    return 0;
}

// A zero byte separates tokens like a blank, so zero padding in a text does not become part of a
// word.
inline bool isStlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The tokens of an ASCII STL text, with the line of the last one for messages.
class kyStlText
{
public:
    kyStlText(const char* begin, const char* end) : m_begin(begin), m_pos(begin), m_end(end) {}

    // The next token; empty at the end of the text.
    bool next()
    {
        while (m_pos < m_end && isStlSpace(*m_pos))
            ++m_pos;
        m_token = m_pos;
        while (m_pos < m_end && !isStlSpace(*m_pos))
            ++m_pos;
        return m_pos > m_token;
    }
    // True when the current token is the keyword, in any case.
    bool is(const char* word) const
    {
        // Only the token is lowered, so the word passed in must be lower case: "FACET" matches
        // "facet". The empty token at the end of the text matches no keyword, which lets the
        // parser test a token without first checking that there is one.
        const size_t n = std::strlen(word);
        if (size_t(m_pos - m_token) != n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (lowerAscii(m_token[i]) != word[i])
                return false;
        return true;
    }
    bool nextIs(const char* word) { return next() && is(word); }
    // A missing or malformed number counts as 0 and is no error; the token is consumed either way.
    float number() { return next() ? stlNumber(m_token, m_pos) : 0.0f; }
    kyV3d vector()
    {
        // The components are read in statements of their own because the order in which call
        // arguments are evaluated is not fixed. Line breaks do not matter: the next three tokens
        // are taken wherever they stand.
        const float x = number();
        const float y = number();
        return kyV3d(x, y, number());
    }
    // Skips the name after "solid" or "endsolid": the rest of the line, but
    // not beyond a token that starts the next part when a writer put no line
    // break in between.
    void skipName(const char* stopA, const char* stopB)
    {
        for (;;) {
            while (m_pos < m_end && *m_pos != '\n' && isStlSpace(*m_pos))
                ++m_pos;
            if (m_pos >= m_end || *m_pos == '\n')
                return;
            // The position is put back before a stop word so that the caller's next() finds it: in
            // "solid part facet normal" the name ends before "facet". The line break is left
            // standing as well. After this call next() must run before is() is asked again.
            const char* save = m_pos;
            next();
            if (is(stopA) || (stopB && is(stopB))) {
                m_pos = save;
                return;
            }
        }
    }
    // Skips the rest of the line.
    void skipLine()
    {
        while (m_pos < m_end && *m_pos != '\n')
            ++m_pos;
    }
    QString tokenText() const
    {
        // Cut at 40 characters, so that a long run of bytes without a blank does not flood the
        // message.
        return QString::fromLatin1(m_token, int(std::min<qint64>(m_pos - m_token, 40)));
    }
    qint64 line() const
    {
        qint64 n = 1;
        for (const char* p = m_begin; p < m_token && p < m_end; ++p)
            if (*p == '\n')
                ++n;
        return n;
    }

private:
    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    // Start of the current token; m_pos stands just past its end after next().
    const char* m_token = nullptr;
};

// Walks the text token by token and appends a facet only once its "endfacet" is seen. When it
// fails, the facets finished so far stay in the list, so the caller must drop or overwrite them.
int parseAscii(const char* data, qint64 size, std::vector<kyStlFacet>& out, QString& why)
{
    kyStlText t(data, data + size);
    auto bad = [&](const QString& what) {
        why = QStringLiteral("line %1: %2").arg(t.line()).arg(what);
        return 4;
    };
    // The first line: "solid" and a name. Older files of this system may
    // hold any text there, which is skipped.
    if (t.nextIs("solid"))
        t.skipName("facet", "endsolid");
    else
        t.skipLine();
    try {
        for (;;) {
            if (!t.next())
                return bad(QStringLiteral("the text ends before \"endsolid\""));
            if (t.is("endsolid")) {
                t.skipName("solid", nullptr);
                // Another solid may follow; anything else ends the mesh.
                if (t.nextIs("solid")) {
                    // The facets of a further solid join the same list: a file with several solids
                    // gives one mesh.
                    t.skipName("facet", "endsolid");
                    continue;
                }
                return 0;
            }
            if (!t.is("facet"))
                return bad(QStringLiteral("\"facet\" or \"endsolid\" expected, found \"%1\"").arg(t.tokenText()));
            if (!t.nextIs("normal"))
                return bad(QStringLiteral("\"normal\" expected after \"facet\""));
            kyStlFacet f;
            f.normal = t.vector();
            if (!t.next())
                return bad(QStringLiteral("the text ends inside a facet"));
            // The lines "outer loop" and "endloop" are optional. Either way the current token must
            // be the first "vertex" when the loop below starts, which is why that loop fetches a
            // token only from the second corner on.
            if (t.is("outer")) {
                if (!t.nextIs("loop"))
                    return bad(QStringLiteral("\"loop\" expected after \"outer\""));
                t.next();
            }
            for (int k = 0; k < 3; ++k) {
                if (k > 0)
                    t.next();
                if (!t.is("vertex"))
                    return bad(QStringLiteral("a facet without three vertices"));
                f.vertices[k] = t.vector();
            }
            t.next();
            if (t.is("vertex"))
                return bad(QStringLiteral("a facet with more than three vertices"));
            if (t.is("endloop"))
                t.next();
            if (!t.is("endfacet"))
                return bad(QStringLiteral("\"endfacet\" expected"));
            f.attribute = 0;
            out.push_back(f);
        }
    } catch (const std::bad_alloc&) {
        why = QStringLiteral("no memory for %1 facets").arg(out.size());
        return 2;
    }
}

bool looksAscii(const char* data, qint64 size)
{
    kyStlText t(data, data + size);
    return t.nextIs("solid");
}

} // namespace

// Gives 0 for whatever is not wholly a finite number that fits a float: "1.5abc" fails because
// characters are left over, "1e39" because it exceeds the float range. The sign is taken off by
// hand since from_chars accepts no plus, and the "0x" since its hex format expects none: "-0x10"
// gives -16.
float stlNumber(const char* begin, const char* end)
{
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // A second sign, or a sign before "inf" or "nan", is no number either.
    if (begin >= end || *begin == '+' || *begin == '-')
        return 0.0f;
    double value = 0.0;
    std::from_chars_result r;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X'))
        r = std::from_chars(begin + 2, end, value, std::chars_format::hex);
    else
        r = std::from_chars(begin, end, value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        return 0.0f;
    const float f = float(negative ? -value : value);
    return std::isfinite(f) ? f : 0.0f;
}

// Reads three numbers from one line and returns the start of the next line, or end. Only spaces
// separate the numbers, and it does not cross a line break: "1 2" alone on a line gives (1, 2, 0).
// Anything after the third number is skipped.
const char* parseStlVector(const char* pos, const char* end, kyV3d& v)
{
    float c[3];
    for (int k = 0; k < 3; ++k) {
        while (pos < end && *pos == ' ')
            ++pos;
        const char* begin = pos;
        while (pos < end && *pos != ' ' && *pos != '\r' && *pos != '\n')
            ++pos;
        c[k] = stlNumber(begin, pos);
    }
    v = kyV3d(c[0], c[1], c[2]);
    while (pos < end && *pos != '\n')
        ++pos;
    return pos < end ? pos + 1 : end;
}

kyStlMesh::kyStlMesh()
{
    box.makeEmpty();
}

kyStlMesh::~kyStlMesh()
{
    // The mesh owns the array, which read() allocates with new[].
    delete[] facets;
}

void kyStlMesh::clear()
{
    if (facets) {
        delete[] facets;
        facets = nullptr;
        count = 0;
    }
}

// Returns 0 on success, 1 when the file cannot be opened as input, 2 when it is too large or
// memory runs out, 3 on a read error and 4 when the content is no STL. On failure the facets,
// count and box stay as they were, and m_error holds the reason.
int kyStlMesh::read(const QString& path)
{
    m_error.clear();
    auto failed = [&](int code, const QString& why) {
        m_error = shownPath(path) + QStringLiteral(": ") + why;
        return code;
    };
    QByteArray buffer;
    qint64 size = 0;
    QString why;
    int rc = readWholeFile(path, buffer, size, why);
    if (rc != 0) {
        // The opener's message names the file itself.
        m_error = why;
        return rc;
    }
    const char* data = buffer.constData();

    // The facets go to a temporary list first: the mesh changes only when
    // the whole file has been read.
    std::vector<kyStlFacet> read;
    const qint64 n = binaryCount(data, size);
    // A size that matches the count exactly settles it as binary, even if the header begins with
    // "solid": two facets need 80 + 4 + 2 * 50 = 184 bytes. A text rarely passes for binary, since
    // its characters at the count's place make a huge number: four spaces read as 538976288
    // facets, about 27 GB.
    const bool exactBinary = n >= 0 && headerSize + 4 + n * facetRecordSize == size;
    if (exactBinary || (binaryFits(n, size) && !looksAscii(data, size))) {
        rc = parseBinary(data, size, read, why);
    } else {
        rc = parseAscii(data, size, read, why);
        if (rc == 4 && !looksAscii(data, size)) {
            // The count cannot fit at this point, or the branch above would have been taken. The
            // call fails again and is made for its message, which covers both formats.
            rc = parseBinary(data, size, read, why);
        } else if (rc == 4 && binaryFits(n, size)) {
            // Text that begins "solid" but is no ASCII STL: a binary file
            // with bytes after its last facet.
            QString binaryWhy;
            // Drops the facets the text parser had finished before it failed. If the binary
            // attempt fails too, the text parser's message is the one reported.
            read.clear();
            if (parseBinary(data, size, read, binaryWhy) == 0)
                rc = 0;
        }
    }
    if (rc != 0)
        return failed(rc, why);

    kyStlFacet* array = nullptr;
    if (!read.empty()) {
        // The count is kept as an int, so a longer list cannot be represented.
        if (read.size() > size_t(std::numeric_limits<int>::max()))
            return failed(2, QStringLiteral("more facets than a mesh holds"));
        array = new (std::nothrow) kyStlFacet[read.size()];
        if (!array)
            return failed(2, QStringLiteral("no memory for %1 facets").arg(read.size()));
        std::copy(read.begin(), read.end(), array);
    }
    // The old array goes only now, after the last step that can fail. A file with no facets leaves
    // a null array and a count of 0.
    delete[] facets;
    facets = array;
    count = int(read.size());
    // Both steps walk the new array, so facets and count must be set first.
    extendBox();
    copyFacetNormals();
    return 0;
}

void kyStlMesh::extendBox()
{
    for (int i = 0; i < count; ++i)
        for (const kyV3d& v : facets[i].vertices)
            box.extend(v);
}

// Neither parser fills the corner normals, so without this step they would not match the facet's
// normal.
void kyStlMesh::copyFacetNormals()
{
    for (int i = 0; i < count; ++i)
        for (kyV3d& n : facets[i].vertexNormals)
            n = facets[i].normal;
}
