#pragma once
// The names of the folders and files of gap clouds. Every folder name is one
// path component: part names are taken as text, never as paths ("/", "\" and
// control characters become "_", each part name is cut to 64 bytes of
// UTF-8), and a whole name that would be empty, "." or ".." or longer than
// 255 bytes of UTF-8 is mended the same way, so a cloud is never written
// outside its base folder whatever the project's part names are.

#include <QString>
#include <QStringList>

class kyGapCloudNames
{
public:
    // A part name made safe to stand inside a folder name.
    static QString safePartName(const QString& name);
    // A name made one path component (see above).
    static QString safeComponent(const QString& name);

    // The random cloud's folder: "randGap_" + upper + "_" + lower + "_g=" +
    // amplitude ('f', 2) + "_a=" + alpha ('f', 5) [+ "_b=" + beta ('f', 5)
    // when not isotropic] + "_", each number without up to two trailing
    // zeros (5.00 gives "5."), then "n = " + tests [+ "_niter=" + termCount
    // when termCount is not 200].
    static QString randomCloudFolder(const QString& upperPart, const QString& lowerPart, float amplitude,
                                     float alpha, float beta, bool isotropic, int tests, int termCount);
    // The name earlier versions gave the same cloud: every "0_" of the part
    // names and numbers replaced by "_" twice over, so that the parts Plate0
    // and Plate1 gave "randGap_Plate_Plate1_..." and the pairs (Plate10,
    // Plate2) and (Plate1, Plate2) one name.
    static QString randomCloudFolderOldRule(const QString& upperPart, const QString& lowerPart, float amplitude,
                                            float alpha, float beta, bool isotropic, int tests, int termCount);
    // The names a look-up of that cloud tries, in this order: the name of
    // randomCloudFolder, then the old rule's when it differs.
    static QStringList randomCloudFolderNames(const QString& upperPart, const QString& lowerPart, float amplitude,
                                              float alpha, float beta, bool isotropic, int tests, int termCount);
    // The k-th name of a folder whose name another pair's cloud has: the
    // name itself for k = 1, else the name + " (k)", the name cut so that
    // the whole stays one path component of at most 255 bytes.
    static QString numberedFolder(const QString& name, int k);
    // The four-part splice cloud's folder: "randgap_for_W36_g=" + g ('f', 2)
    // + "_al=" + alpha ('f', 5) [+ "_bet=" + beta ('f', 5)] + "_n=" + tests,
    // every "0_" replaced by "_" once.
    static QString spliceCloudFolder(float amplitude, float alpha, float beta, bool isotropic, int tests);
    // The modulated cloud's sub-folder with the current parameters:
    // "Mod " + upper + "_" + lower + ", G=" + G + " a=" + alpha [+ " b=" +
    // beta when they differ] (numbers 'g', 6 digits).
    static QString modulationFolder(const QString& upperPart, const QString& lowerPart, float amplitude,
                                    float alpha, float beta);
    // ... with parameters from a profile tolerance: "Mod " + upper + "_" +
    // lower + ", G=" + tolerance/2 + "(Tol=" + tolerance + "),a=0.02".
    static QString toleranceModulationFolder(const QString& upperPart, const QString& lowerPart,
                                             float tolerance);
    // One output of a modulation over a list of alphas:
    // "Mod G=" + G + ",a from " + firstAlpha + " to " + alpha.
    static QString alphaListFolder(float amplitude, float firstAlpha, float alpha);

    // Member i's gap file "testGap_" + i + ".bin".
    static QString memberGapFile(int member);

    // A gap file of a cloud: a name ending in ".bin" in any letter case, the
    // same rule as the folder listings' "*.bin" filter, so that every tool
    // that lists a cloud can also read what it listed.
    static bool isGapFileName(const QString& name);
    // The gap files of a folder (files only, names without the folder), in
    // name order with letter case ignored.
    static QStringList gapFiles(const QString& folder);
};
