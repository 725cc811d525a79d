// The forces log of the forces-over-a-cloud test ("_forces_INFO.txt"), as
// the result plot reads it: every run has one force list per diameter
// column, the columns of a run have equally many values, all finite, and a
// run asked for by name (an empty one too) is that run alone, the same as in
// the full reading.
#include "kyFuzzSupport.h"

#include "arrangement/kyForceCases.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path = kyFuzzSupport::writeFile(QStringLiteral("_forces_INFO.txt"), kyFuzzSupport::bytes(data, size));
    QVector<kyForceCases::Case> cases;
    QString error;
    if (!kyForceCases::read(path, cases, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    for (const kyForceCases::Case& c : cases) {
        if (c.forces.size() != c.diameters.size())
            std::abort();
        for (const QVector<float>& column : c.forces) {
            if (column.size() != c.forces.first().size())
                std::abort();
            for (float v : column)
                if (!std::isfinite(v))
                    std::abort();
        }
    }
    if (!cases.isEmpty()) {
        const kyForceCases::Case& last = cases.last();
        QVector<kyForceCases::Case> one;
        if (!kyForceCases::readRun(path, last.name, one) || one.size() != 1 || one.first().name != last.name)
            std::abort();
        // The first run of that name (names may repeat).
        int first = 0;
        while (cases.at(first).name != last.name)
            ++first;
        if (one.first().forces != cases.at(first).forces || one.first().diameters != cases.at(first).diameters)
            std::abort();
    }
    return 0;
}
