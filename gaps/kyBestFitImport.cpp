/*
 * Builds a measurement text from a template and two comma-separated exports. Each export is cut
 * into records and indexed by its fields. Template rows are then walked in order: the name in a
 * row finds its record, whose coordinates replace those of the row, while other lines are copied
 * trimmed. One row without a usable record fails the whole fill.
 */
#include "kyBestFitImport.h"

#include "common/kyTextLines.h"
#include "common/kyV3d.h"

#include <QString>

#include <cmath>

namespace {

// The narrowed value is tested, so a number finite as a double but too large for a float is
// refused.
bool toReal(const QByteArray& field, float& value)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    value = float(v);
    return ok && std::isfinite(value);
}

QByteArray formatV3d(const kyV3d& v)
{
    return QString::asprintf(" %g  %g  %g", double(v.x), double(v.y), double(v.z)).toLatin1();
}

} // namespace

QList<QByteArray> kyBestFitImport::csvFields(const QByteArray& line)
{
    // Empty fields are dropped, so positions count filled fields only: "A,,5" gives A at 0 and 5
    // at 1. Inside quotes a comma is kept and a doubled quote stands for one.
    QList<QByteArray> out;
    QByteArray field;
    bool quoted = false;
    auto finish = [&]() {
        const QByteArray f = field.trimmed();
        if (!f.isEmpty())
            out.append(f);
        field.clear();
    };
    for (int i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.trimmed().isEmpty()) {
            // Drops the blanks before the opening quote. A quote after other text does not get
            // here and stays an ordinary character.
            field.clear();
            quoted = true;
        } else if (c == ',') {
            finish();
        } else {
            field += c;
        }
    }
    finish();
    return out;
}

kyBestFitImport::Export::Export(const QByteArray& text)
{
    int lineCount = 0;
    for (const kyTextLine& l : kySplitTextLines(text, &lineCount)) {
        const QList<QByteArray> fields = csvFields(l.text);
        if (fields.isEmpty())
            continue;
        records.append(fields);
        // Any field can serve as key, and the first record holding it wins, so later duplicates
        // are not found.
        for (const QByteArray& f : records.last())
            if (!firstRecordOf.contains(f))
                firstRecordOf.insert(f, records.size() - 1);
    }
}

const QList<QByteArray>* kyBestFitImport::Export::find(const QByteArray& key) const
{
    // The pointer leads into records, so it is valid only while the Export lives unchanged.
    const auto it = firstRecordOf.constFind(key);
    return it == firstRecordOf.constEnd() ? nullptr : &records.at(it.value());
}

bool kyBestFitImport::fill(const QByteArray& templateText, int bestFitNodes, bool mirrored,
                           const QByteArray& pivotText, const QByteArray& joinedText, QByteArray& output,
                           int* failedLine)
{
    const Export pivot(pivotText);
    const Export joined(joinedText);
    const QByteArray crlf("\r\n");
    QByteArray out;
    int lineCount = 0;
    for (const kyTextLine& l : kySplitTextLines(templateText, &lineCount)) {
        const QByteArray line = l.text.trimmed();
        const QList<QByteArray>& values = l.tokens;
        const int lineNumber = l.fileLine;
        bool isRow = false;
        const int row = values.isEmpty() ? 0 : values.first().toInt(&isRow);
        if (values.size() < 4 || !isRow) {
            out += line + crlf;
            continue;
        }
        auto fail = [&]() {
            if (failedLine)
                *failedLine = lineNumber;
            return false;
        };
        // With bestFitNodes = 8, rows 1 to 8 are pivot rows named at index 7; row 9 is a joined
        // row named at index 4.
        const bool pivotRow = row <= bestFitNodes;
        const int keyAt = pivotRow ? 7 : 4;
        if (values.size() <= keyAt)
            return fail();
        const QByteArray key = values.at(keyAt);
        out += values.first() + "  ";
        if (pivotRow) {
            const QList<QByteArray>* f = pivot.find(key);
            kyV3d p, normal;
            if (!f || f->size() < 17 || !toReal(f->at(6), p.x) || !toReal(f->at(7), p.y) || !toReal(f->at(8), p.z))
                return fail();
            // Mirroring swaps the normal's x and z fields, while the position changes only the
            // sign of its y.
            const int nx = mirrored ? 14 : 12;
            const int nz = mirrored ? 12 : 14;
            if (!toReal(f->at(nx), normal.x) || !toReal(f->at(13), normal.y) || !toReal(f->at(nz), normal.z))
                return fail();
            if (mirrored)
                p.y = -p.y;
            normal.normalize();
            out += formatV3d(p) + "  " + formatV3d(normal) + "  " + key + crlf;
        } else {
            const QList<QByteArray>* f = joined.find(key);
            kyV3d p;
            if (!f || f->size() < 4 || !toReal(f->at(1), p.x) || !toReal(f->at(2), p.y) || !toReal(f->at(3), p.z))
                return fail();
            out += formatV3d(p) + "  " + key + crlf;
        }
    }
    // Set only on success; a failed fill leaves the caller's output as it was.
    output = out;
    return true;
}
