#include "kyForceFileReader.h"

#include "common/kyInputFile.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cmath>

namespace {

// A force: finite and within what a fixture's integer force can hold.
bool number(const QString& field, float& value)
{
    bool ok = false;
    value = field.toFloat(&ok);
    return ok && std::isfinite(value) && std::fabs(value) < 1e9f;
}

bool integer(const QString& field, int& value)
{
    bool ok = false;
    value = field.toInt(&ok, 10);
    return ok;
}

} // namespace

bool kyForceFileReader::read(const QString& fileName)
{
    m_lines.clear();
    error.clear();
    badLine = -1;
    QByteArray bytes;
    if (kyInputFile::readAll(fileName, maxBytes, bytes, &error) != kyInputFile::Ok)
        return false;
    setText(bytes);
    return true;
}

void kyForceFileReader::setText(const QByteArray& bytes)
{
    m_lines.clear();
    const int nul = bytes.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    static const QRegularExpression blanks(QStringLiteral("[ \t]"));
    for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        if (line.isEmpty())
            continue;
        m_lines.append(line.split(blanks, Qt::SkipEmptyParts));
    }
}

bool kyForceFileReader::readHoleForceColumn(int column, QVector<int>& holes, QVector<float>& values)
{
    QVector<int> h;
    QVector<float> v;
    for (int j = 0; j < m_lines.size(); ++j) {
        const QStringList& f = m_lines.at(j);
        int index = 0;
        float value = 0.0f;
        const bool hasIndex = !f.isEmpty() && integer(f.first(), index);
        const int at = f.size() - 2 + column;
        const bool hasValue = at >= 0 && at < f.size() && number(f.at(at), value);
        if (hasIndex && hasValue) {
            h.append(index);
            v.append(value);
        } else if (hasIndex || hasValue || j == 0) {
            continue;
        } else {
            badLine = j;
            error = QStringLiteral("Wrong format in line %1").arg(j);
            return false;
        }
    }
    holes = h;
    values = v;
    return true;
}

bool kyForceFileReader::holeValues(int column, QVector<int>& holes, QVector<float>& values)
{
    if (m_lines.isEmpty()) {
        error = QStringLiteral("The file holds no forces");
        return false;
    }
    if (m_lines.size() >= 3)
        return readHoleForceColumn(column, holes, values);
    const QStringList& f = m_lines.at(m_lines.size() == 1 ? 0 : (column == 0 ? 0 : 1));
    QVector<int> h;
    QVector<float> v;
    for (int k = 0; k < f.size(); ++k) {
        float value = 0.0f;
        if (!number(f.at(k), value)) {
            error = QStringLiteral("Field %1 is not a number: %2").arg(k).arg(f.at(k));
            return false;
        }
        h.append(k);
        v.append(value);
    }
    holes = h;
    values = v;
    return true;
}

bool kyForceFileReader::forceResults(int holeCount, QVector<float>& mean, QVector<float>& max)
{
    badLine = -1;
    if (m_lines.size() < 2) {
        error = QStringLiteral("Can't read force results from this file");
        return false;
    }
    if (m_lines.size() == 2) {
        const QStringList& a = m_lines.at(0);
        const QStringList& b = m_lines.at(1);
        if (a.size() != b.size() && b.size() != holeCount) {
            error = QStringLiteral("Can't read force results from this file");
            return false;
        }
        QVector<float> me, mx;
        for (int k = 0; k < std::min(a.size(), b.size()); ++k) {
            me.append(a.at(k).toFloat());
            mx.append(b.at(k).toFloat());
        }
        mean = me;
        max = mx;
        return true;
    }
    QVector<float> me(holeCount, 0.0f), mx(holeCount, 0.0f);
    for (int j = 0; j < m_lines.size(); ++j) {
        const QStringList& f = m_lines.at(j);
        int index = 0;
        float a = 0.0f, b = 0.0f;
        const bool hasIndex = integer(f.value(0), index);
        const bool hasMean = f.size() >= 2 && number(f.at(f.size() - 2), a);
        const bool hasMax = number(f.value(f.size() - 1), b);
        if (hasIndex && hasMean && hasMax) {
            if (index >= 0 && index < holeCount) {
                me[index] = a;
                mx[index] = b;
            }
        } else if (hasIndex || hasMean || j == 0 || hasMax) {
            continue;
        } else {
            badLine = j;
            error = QStringLiteral("Wrong format in line %1").arg(j);
            return false;
        }
    }
    mean = me;
    max = mx;
    return true;
}

int kyForceFileReader::diameterForces(QVector<float>& diameters, QVector<float>& forces)
{
    if (m_lines.size() < 2)
        return 1;
    const QStringList& d = m_lines.at(0);
    const QStringList& f = m_lines.at(1);
    if (d.size() != f.size())
        return 2;
    QVector<float> dd, ff;
    for (int k = 0; k < d.size(); ++k) {
        float a = 0.0f, b = 0.0f;
        if (!number(d.at(k), a) || !number(f.at(k), b))
            return 3;
        dd.append(a);
        ff.append(b);
    }
    if (dd.isEmpty())
        return 4;
    diameters = dd;
    forces = ff;
    return 0;
}

int kyForceFileReader::roundedForce(float value)
{
    return int(std::lround(double(value)));
}
