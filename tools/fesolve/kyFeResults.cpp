/*
 * Turns the solver's printed text into a map from node id to displacement, and such a map into a
 * fixed-width table. The reader takes one block of rows and sets translations only, so the flags
 * in each entry keep their defaults. The writer follows those flags and the map's ascending keys.
 */
#include "kyFeResults.h"

#include <QList>

bool kyFeReadCcxDisplacements(const QByteArray& dat, QMap<int, kyFeDisplacement>* out)
{
    out->clear();
    const QList<QByteArray> lines = dat.split('\n');
    bool inBlock = false;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("displacements")) {
            // A later header ends the read once rows are stored, so a second block can't overwrite
            // the first.
            if (!out->isEmpty())
                break;
            inBlock = true;
            continue;
        }
        if (!inBlock || line.isEmpty())
            continue;
        const QList<QByteArray> w = line.simplified().split(' ');
        // A row is four words led by an integer; other lines are skipped before the first row and
        // end the block after it.
        bool ok = w.size() == 4;
        const int id = ok ? w[0].toInt(&ok) : 0;
        if (!ok) {
            if (!out->isEmpty())
                break;
            continue;
        }
        kyFeDisplacement d;
        for (int a = 0; a < 3 && ok; ++a)
            d.t[a] = w[1 + a].toDouble(&ok);
        if (!ok)
            break;
        out->insert(id, d);
    }
    return !out->isEmpty();
}

QByteArray kyFeWriteF06(const QMap<int, kyFeDisplacement>& displacements)
{
    QByteArray o = "1    LINEAR STATIC ANALYSIS (CalculiX)\n0\n"
                   "                                             D I S P L A C E M E N T   V E C T O R\n \n"
                   "      POINT ID.   TYPE          T1             T2             T3             R1             R2"
                   "             R3\n";
    for (auto it = displacements.constBegin(); it != displacements.constEnd(); ++it) {
        // Six decimals take up to 13 characters with a two-digit exponent, as in "-1.234567E-03",
        // so the columns line up.
        o += QByteArray::number(it.key()).rightJustified(14) + "      G";
        for (double v : it->t)
            o += "  " + (it->hasTranslation ? QByteArray::number(v, 'E', 6) : QByteArray("n/a")).rightJustified(13);
        for (double v : it->r)
            o += "  " + (it->hasRotation ? QByteArray::number(v, 'E', 6) : QByteArray("n/a")).rightJustified(13);
        o += "\n";
    }
    return o;
}
