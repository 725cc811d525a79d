// Gravity matrices of a net and the gravity forces they give.

#include "kyCalcNet.h"

#include "kyComplexNode.h"
#include "kyContactModel.h"

#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"

#include <QHash>

#include <cstring>

namespace {

// Little-endian reads from a byte array that never pass its end.
class kyByteReader
{
public:
    explicit kyByteReader(const QByteArray& bytes) : m_bytes(bytes) {}
    qint64 left() const { return m_bytes.size() - m_pos; }
    bool int32(qint32& v) { return raw(&v, 4); }
    bool float32(float& v) { return raw(&v, 4); }
    bool skip(qint64 n)
    {
        if (n < 0 || n > left())
            return false;
        m_pos += n;
        return true;
    }

private:
    bool raw(void* out, int n)
    {
        if (left() < n)
            return false;
        std::memcpy(out, m_bytes.constData() + m_pos, n);
        m_pos += n;
        return true;
    }
    const QByteArray& m_bytes;
    qint64 m_pos = 0;
};

// Logs why the file fails and names it as the error detail.
int gravityFailure(const QString& name, const QString& why)
{
    sessionLog.writeLine(QStringLiteral("Gravity matrix ") + name + QStringLiteral(": ") + why);
    setErrorDetail(name);
    return 1;
}

} // namespace

int kyCalcNet::readGravityMatrices(int first, int end, const QStringList& names, int* failedAt, QString* why)
{
    int a = first;
    QString name;
    // A fault of the file's contents, said with the file's name; a file
    // that cannot be read is said as its read says it.
    auto fail = [&](const QString& fault, bool named) {
        if (failedAt)
            *failedAt = a;
        if (why)
            *why = named ? fault : QStringLiteral("the gravity matrix %1: %2").arg(shownPath(name), fault);
        return gravityFailure(name, fault);
    };
    // The list is replaced only when every file was read.
    QVector<kyGravityMatrix> result;
    for (; a < end; ++a) {
        name.clear();
        if (a < 0 || a >= names.size())
            return fail(QStringLiteral("fewer names than the net needs"), true);
        name = names.at(a);
        if (!name.contains(QLatin1String(".bnr")))
            return fail(QStringLiteral("not a .bnr file"), false);
        QByteArray bytes;
        QString unread;
        if (kyInputFile::readAll(name, kyInputFile::gravityFileBytes, bytes, &unread) != kyInputFile::Ok)
            return fail(unread, true);
        kyByteReader in(bytes);
        qint32 nameLength = 0, count = 0, reserved = 0;
        if (!in.int32(nameLength) || nameLength < 0 || !in.skip(qint64(nameLength) + 1)
            || !in.int32(count) || !in.int32(reserved) || !in.int32(reserved))
            return fail(QStringLiteral("header is short or wrong"), false);
        // Every entry takes at least its two ints.
        if (count < 0 || qint64(count) * 8 > in.left())
            return fail(QStringLiteral("node count %1 does not fit the file").arg(count), false);

        const int marker = name.lastIndexOf(QLatin1String("GravMatr"));
        QString rest = marker >= 0 ? name.mid(marker + 8) : name.mid(name.lastIndexOf('/') + 1);
        const int underscore = rest.indexOf('_');
        const QString partName = underscore >= 0 ? rest.left(underscore) : rest.left(rest.size() - 4);
        const int part = m_model->partIndexByName(partName);
        if (part < 0) {
            // A caller that takes the reason says it in its own box; the
            // open of a project has only this one.
            if (!why)
                prompts().warning(mainServices().dialogParent(), QStringLiteral("Error"),
                                  QStringLiteral("Problems with gravity matrices: no such part in the model"));
            return fail(QStringLiteral("no part named %1 in the model").arg(partName), false);
        }
        sessionLog.writeLine(QStringLiteral("Started reading gravity matrix ") + rest
                             + QStringLiteral(" for part ") + partName + QStringLiteral("\r\n"));
        kyGravityMatrix matrix;
        matrix.partNumber = part;
        matrix.is3D = rest.contains(QLatin1String("3D"));
        matrix.nodes.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            kyNodeGravity g;
            qint32 n = 0, id = 0;
            if (!in.int32(n) || !in.int32(id) || n < 0 || qint64(n) * 4 > in.left())
                return fail(QStringLiteral("node entry %1 is short or wrong").arg(i), false);
            g.valueCount = n;
            g.nodeId = id;
            g.values.resize(n);
            for (qint32 k = 0; k < n; ++k)
                in.float32(g.values[k]);
            matrix.nodes.append(g);
        }
        result.append(matrix);
        sessionLog.writeLine(QStringLiteral("Finished reading gravity matrix ") + rest
                             + QStringLiteral(" for part ") + partName + QStringLiteral("\r\n"));
    }
    gravityMatrices = result;
    return 0;
}

bool kyCalcNet::findGravityValues(int part, int nodeId, QVector<float>& values) const
{
    values.clear();
    // Matrices are matched by their part number; a part number beyond the
    // count of matrices (a fixed part below a free one) is still found.
    if (part < 0)
        return false;
    for (const kyGravityMatrix& m : gravityMatrices) {
        if (m.partNumber != part || m.is3D != m_model->solveSettings.solve3d)
            continue;
        for (const kyNodeGravity& g : m.nodes)
            if (g.nodeId == nodeId) {
                values = g.values;
                return true;
            }
    }
    return false;
}

template <class Visit>
bool kyCalcNet::walkGravityValues(bool threeD, Visit&& visit, int* missingNode) const
{
    // The values findGravityValues would find in those dimensions, looked
    // up once per node: the first node of the first matching matrix for
    // each (part, id).
    QHash<quint64, const kyNodeGravity*> first;
    auto key = [](int part, int id) { return (quint64(quint32(part)) << 32) | quint32(id); };
    for (const kyGravityMatrix& m : gravityMatrices) {
        if (m.is3D != threeD || m.partNumber < 0)
            continue;
        for (const kyNodeGravity& g : m.nodes) {
            const quint64 k = key(m.partNumber, g.nodeId);
            if (!first.contains(k))
                first.insert(k, &g);
        }
    }
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    size_t p = 0;
    for (int n : calcNodeIndices()) {
        const kyComplexNode& c = all.at(n);
        const int dof = (c.is3D && threeD) ? 3 : 1;
        const kyNodeGravity* g = c.partIndex >= 0 ? first.value(key(c.partIndex, c.nodeId + 1), nullptr) : nullptr;
        if (!g || g->values.isEmpty()) {
            *missingNode = n;
            return false;
        }
        // The values after the first go to the node's tangential entries.
        for (int k = 0; k < dof && k < g->values.size(); ++k)
            if (!visit(p + k, g->values.at(k)))
                return true;
        p += dof;
    }
    return true;
}

int kyCalcNet::gravityForces(kyQuadraticProblem* problem, float factor) const
{
    if (!problem)
        return 7;
    int missing = 0;
    if (walkGravityValues(
            m_model->solveSettings.solve3d,
            [&](size_t entry, float value) {
                if (entry < problem->loads.size())
                    problem->loads[entry] -= double(factor * value);
                return true;
            },
            &missing))
        return 0;
    sessionLog.writeLine(QStringLiteral("Error: could not find gravity forces for node = ")
                         + QString::number(m_model->complexNodes.at(missing).nodeId + 1) + QStringLiteral("\r\n"));
    return 7;
}

int kyCalcNet::firstNodeWithoutGravity() const
{
    int missing = -1;
    if (walkGravityValues(m_model->solveSettings.solve3d, [](size_t, float) { return true; }, &missing))
        return -1;
    return missing;
}

bool kyCalcNet::gravityLoadsSomething(bool threeD) const
{
    bool loads = false;
    int missing = 0;
    walkGravityValues(
        threeD,
        [&loads](size_t, float value) {
            loads = value != 0.0f;
            return !loads;
        },
        &missing);
    return loads;
}
