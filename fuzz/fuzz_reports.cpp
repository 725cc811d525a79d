// Files of the gap verification that the program reads back: the input's
// first part as the verification results ("results_data.txt"; one that
// reads is written and must read back with as many intervals), the second as the list of
// fixture sets ("__slavesList.txt"), each of whose lines installs fasteners
// in a scene of two plates and eight holes, the third and fourth as the
// trial points and the bounds of a trial-point check of that scene, the
// fifth as a list of (G, alpha) values in both of its modes.
#include "kyFuzzSupport.h"

#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyGapParamList.h"
#include "arrangement/kyVerifyResults.h"
#include "assembly/kyNetScene.h"
#include "common/kyHeadlessServices.h"

#include <QDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 5);
    const QString root = kyFuzzSupport::folder();
    headlessServices().setDataPath(root);
    // The trial-point check writes its report into the current folder; the
    // folder the input started in is the current one again after it (the
    // fuzzer reads the next inputs of a corpus named by a relative path).
    struct FolderBack {
        QString folder = QDir::currentPath();
        ~FolderBack() { QDir::setCurrent(folder); }
    } restoreFolder;
    QDir::setCurrent(root);
    QDir(root).mkpath(QStringLiteral("gaps_TEST/Verify_results"));

    kyVerifyResults results(root);
    kyFuzzSupport::writeFile(QStringLiteral("gaps_TEST/Verify_results/results_data.txt"), parts.at(0));
    if (results.read() && !results.intervals().isEmpty()) {
        if (!results.write())
            std::abort();
        kyVerifyResults back(root);
        if (!back.read() || back.intervals().size() != results.intervals().size())
            std::abort();
    }

    auto scene = kyFuzzSupport::twoPlateScene(true);
    kyFuzzSupport::writeFile(QStringLiteral("gaps_TEST/__slavesList.txt"), parts.at(1));
    QStringList lines;
    int count = 0;
    kyGapCloudVerifier::readSlavesList(root + QStringLiteral("/gaps_TEST"), lines, count, {});
    for (int i = 0; i < lines.size() && i < 64; ++i)
        kyGapCloudVerifier::installFastenersFromLine(lines, i, *scene);

    kyFuzzSupport::writeFile(QStringLiteral("gaps_TEST/trialPointsVerifyGap.txt"), parts.at(2));
    kyFuzzSupport::writeFile(QStringLiteral("gaps_TEST/boundsVerifyGap.txt"), parts.at(3));
    scene->verifyGapAtTrialPoints();

    for (bool verification : {false, true})
        kyGapParamList::parse(parts.at(4), verification);
    return 0;
}
