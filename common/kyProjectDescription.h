#pragma once
// What the project file says about a project: its parts and their files, the
// counts of assemblies, sub-area part sets and nets, and the file names of the
// nets and companion files (all full paths once the project is read).

#include <QString>
#include <QStringList>
#include <QVector>

struct kyProjectDescription
{
    static constexpr int maxParts = 50;

    int partCount = 0;
    QString partFiles[maxParts];
    QString partNames[maxParts];
    int assemblyCount = 0;
    int subAreaCount = 0;
    bool absoluteDisplacements = true;
    QString coordinateGridFile;
    int netCount = 0;
    QStringList netStructureFiles;     // one per net
    QStringList rigidityMatrixFiles;
    QStringList rigidityMatrix3dFiles;
    QStringList relativeMatrixFiles;
    QStringList netFlexFiles;
    QStringList monitorMatrixFiles;
    QStringList gravityMatrixFiles;
    QVector<int> monitorMatrixCounts;  // per net, how many of the monitor files it names
    QVector<int> gravityMatrixCounts;  // per net, the same for the gravity files
    QString fasteningMapFile;
    QStringList initialGapFiles;       // one per net
    QString fixtureInstalledFile;
    QString fictitiousFixationsFile;
    QString fastenerHoleLinksFile;
    QString initGapStencilFile;
    QString operationStagesFile;

    // Name of part index; empty outside 0 .. part count - 1.
    QString partName(int index) const
    {
        return (index < 0 || index >= partCount || index >= maxParts) ? QString() : partNames[index];
    }
};
