#include "common/kyStlMesh.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int headerSize = 80;
constexpr int facetRecordSize = 50;

// Reads the whole file into one buffer padded with 8 zero bytes.
int readWholeFile(const QString& path, QByteArray& buffer, qint64& size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    size = file.size();
    if (size < 0 || size > qint64(std::numeric_limits<int>::max()) - 8)
        return 2;
    try {
        buffer = QByteArray(int(size) + 8, '\0');
    } catch (const std::bad_alloc&) {
        return 2;
    }
    if (buffer.size() != int(size) + 8)
        return 2;
    if (file.read(buffer.data(), size) != size)
        return 3;
    return 0;
}

kyStlFacet* allocateFacets(qint64 n)
{
    if (n <= 0 || n > qint64(std::numeric_limits<int>::max()))
        return nullptr;
    return new (std::nothrow) kyStlFacet[size_t(n)];
}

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

const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && *p == ' ')
        ++p;
    return p;
}

// Position after the next LF, or end.
const char* nextLine(const char* p, const char* end)
{
    while (p < end && *p != '\n')
        ++p;
    return p < end ? p + 1 : end;
}

float toFloat(const char* begin, const char* stop)
{
    bool ok = false;
    const float v = QString::fromLatin1(begin, int(stop - begin)).toFloat(&ok);
    return ok ? v : 0.0f;
}

} // namespace

const char* parseStlVector(const char* pos, const char* end, kyV3d& v)
{
    float c[3];
    for (int k = 0; k < 3; ++k) {
        pos = skipBlanks(pos, end);
        const char* begin = pos;
        if (k < 2) {
            while (pos < end && *pos != ' ' && *pos != '\n')
                ++pos;
        } else {
            while (pos < end && *pos != ' ' && *pos != '\r' && *pos != '\n')
                ++pos;
        }
        c[k] = toFloat(begin, pos);
    }
    v = kyV3d(c[0], c[1], c[2]);
    return nextLine(pos, end);
}

kyStlMesh::kyStlMesh()
{
    box.makeEmpty();
}

kyStlMesh::~kyStlMesh()
{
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

int kyStlMesh::readBinary(const QString& path)
{
    QByteArray buffer;
    qint64 size = 0;
    const int rc = readWholeFile(path, buffer, size);
    if (rc != 0)
        return rc;
    const char* data = buffer.constData();
    if (size < headerSize + 4)
        return 4;
    if (std::memcmp(data, "STLE", 4) != 0 && std::memcmp(data, "STL ", 4) != 0)
        return 4;

    clear();
    const qint32 n = qFromLittleEndian<qint32>(data + headerSize);
    if (n < 0 || qint64(headerSize) + 4 + qint64(n) * facetRecordSize > size)
        return 4;
    if (n > 0) {
        facets = allocateFacets(n);
        if (!facets)
            return 2;
        const char* rec = data + headerSize + 4;
        for (qint32 i = 0; i < n; ++i, rec += facetRecordSize) {
            kyStlFacet& f = facets[i];
            f.normal = readV3dLE(rec);
            f.vertices[0] = readV3dLE(rec + 12);
            f.vertices[1] = readV3dLE(rec + 24);
            f.vertices[2] = readV3dLE(rec + 36);
            f.attribute = qFromLittleEndian<quint16>(rec + 48);
        }
        count = n;
    }
    extendBox();
    copyFacetNormals();
    return 0;
}

int kyStlMesh::readAscii(const QString& path)
{
    QByteArray buffer;
    qint64 size = 0;
    const int rc = readWholeFile(path, buffer, size);
    if (rc != 0)
        return rc;
    const char* p = buffer.constData();
    const char* const end = p + size;

    qint64 lines = 0;
    for (const char* q = p; q < end; ++q)
        if (*q == '\n')
            ++lines;
    clear();
    const qint64 room = (lines - 2) / 7 + 8;
    facets = allocateFacets(room);
    if (!facets)
        return 2;

    p = nextLine(p, end); // the solid line
    int read = 0;
    bool bad = false;
    while (read < room) {
        if (end - p >= 8 && std::memcmp(p, "endsolid", 8) == 0)
            break;
        // A text that ends before "endsolid", or a facet line without
        // "facet normal" from its third character, is bad content.
        if (end - p < 14 || std::memcmp(p + 2, "facet normal", 12) != 0) {
            bad = true;
            break;
        }
        kyStlFacet& f = facets[read];
        p = parseStlVector(p + 14, end, f.normal);
        p = nextLine(p, end); // outer loop
        for (int k = 0; k < 3; ++k) {
            p = skipBlanks(p, end);
            while (p < end && *p != ' ' && *p != '\n')
                ++p;
            if (p < end && *p == ' ')
                ++p;
            p = parseStlVector(p, end, f.vertices[k]);
        }
        p = nextLine(p, end); // endloop
        p = nextLine(p, end); // endfacet
        f.attribute = 0;
        ++read;
    }
    count = read;
    if (bad)
        return 4;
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

void kyStlMesh::copyFacetNormals()
{
    for (int i = 0; i < count; ++i)
        for (kyV3d& n : facets[i].vertexNormals)
            n = facets[i].normal;
}
