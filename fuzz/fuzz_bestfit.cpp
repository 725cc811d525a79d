// The best-fit files: the input is read as a pattern, and a pattern that
// reads fixes the best-fit count for the second part read as measurements;
// the third part is read as a gap file, whose table written back must read
// as the same table (names included) and give the same text again, or be
// refused with a reason (a table lacking rows), while a name that would not
// read back is refused; then its gap values; the fourth part is a
// measurement template filled from the first two parts read as exports.
#include "kyFuzzSupport.h"

#include "gaps/kyBestFitFile.h"
#include "gaps/kyBestFitImport.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 4);
    kyBestFitFile pattern;
    int line = 0;
    const bool patternRead = pattern.parsePattern(parts.at(0), &line) == kyBestFitFile::Ok;
    kyBestFitFile measurements;
    if (measurements.parseMeasurements(parts.at(1), patternRead ? pattern.numBestFitNodes : 4, &line)
            == kyBestFitFile::Ok
        && measurements.partsIndex.size() != 2)
        std::abort();
    kyBestFitFile gap;
    if (gap.parseGap(parts.at(2), &line) == kyBestFitFile::Ok && gap.numBestFitNodes > 0) {
        // A table read from a file is written, and reads back as itself:
        // the same names, and the same text when written again.
        QString why;
        const QByteArray text = kyBestFitFile::gapText(gap.points, gap.partsIndex, gap.quadrangles,
                                                       gap.numBestFitNodes, gap.numAddNodes, gap.numQuadranglesBF,
                                                       gap.numQuadranglesAdd, &why);
        const int written = int(qint64(gap.numBestFitNodes) + std::max(gap.numAddNodes, 0));
        // A file without column headers passes its rows over: its tables
        // lack those points, and are refused with a reason.
        if (text.isEmpty() != (gap.points.size() < written) || (text.isEmpty() && why.isEmpty()))
            std::abort();
        if (!text.isEmpty()) {
            kyBestFitFile back;
            if (back.parseGap(text, &line) != kyBestFitFile::Ok || back.points.size() != written)
                std::abort();
            for (int j = 0; j < written; ++j)
                if (back.points.at(j).name != gap.points.at(j).name)
                    std::abort();
            if (kyBestFitFile::gapText(back.points, back.partsIndex, back.quadrangles, back.numBestFitNodes,
                                       back.numAddNodes, back.numQuadranglesBF, back.numQuadranglesAdd)
                != text)
                std::abort();
            // A name that would read back as another is refused, with a reason.
            for (const QString& extra : {QStringLiteral("\tx"), QStringLiteral("\r\n 9"), QStringLiteral("  x"),
                                         QStringLiteral(" "), QString(QChar(0x4e2d))}) {
                QVector<kyBestFitPoint> bad = gap.points;
                bad[written - 1].name += extra;
                why.clear();
                if (!kyBestFitFile::gapText(bad, gap.partsIndex, gap.quadrangles, gap.numBestFitNodes,
                                            gap.numAddNodes, gap.numQuadranglesBF, gap.numQuadranglesAdd, &why)
                         .isEmpty()
                    || why.isEmpty())
                    std::abort();
            }
        }
        kyBestFitFile values;
        values.parseGapValues(parts.at(2), gap.points.size(), &line);
    }
    QByteArray out;
    kyBestFitImport::fill(parts.at(3), patternRead ? pattern.numBestFitNodes : 2, size % 2 == 1, parts.at(0),
                          parts.at(1), out, &line);
    return 0;
}
