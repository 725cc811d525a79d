// The best-fit files: the input is read as a pattern, and a pattern that
// reads fixes the best-fit count for the second part read as measurements;
// the third part is read as a gap file, whose table written back must read
// to the same text again, and its gap values; the fourth part is a
// measurement template filled from the first two parts read as exports.
#include "kyFuzzSupport.h"

#include "gaps/kyBestFitFile.h"
#include "gaps/kyBestFitImport.h"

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
        const QByteArray text = kyBestFitFile::gapText(gap.points, gap.partsIndex, gap.quadrangles,
                                                       gap.numBestFitNodes, gap.numAddNodes, gap.numQuadranglesBF,
                                                       gap.numQuadranglesAdd);
        kyBestFitFile back;
        if (back.parseGap(text, &line) == kyBestFitFile::Ok
            && kyBestFitFile::gapText(back.points, back.partsIndex, back.quadrangles, back.numBestFitNodes,
                                      back.numAddNodes, back.numQuadranglesBF, back.numQuadranglesAdd)
                   != text)
            std::abort();
        kyBestFitFile values;
        values.parseGapValues(parts.at(2), gap.points.size(), &line);
    }
    QByteArray out;
    kyBestFitImport::fill(parts.at(3), patternRead ? pattern.numBestFitNodes : 2, size % 2 == 1, parts.at(0),
                          parts.at(1), out, &line);
    return 0;
}
