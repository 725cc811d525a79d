#pragma once
#include <QString>
#include <QStringList>

class kyGenProject;

// Broken copies of a written project: each one misses or spoils one file so that
// opening it fails with its own error code.
class kyGenBroken
{
public:
    static QStringList names();
    // Code the open reports for the variant, -1 for an unknown name.
    static int expectedCode(const QString& name);
    // The file the variant spoils (relative to the project folder).
    static QString spoiledFile(const kyGenProject& project, const QString& name);
    static QString description(const QString& name);
    // Copies the project folder (without broken/, reference/, gapcloud/) to target
    // and spoils it. *files (when given) becomes the number of files the
    // variant's folder holds.
    static bool write(const kyGenProject& project, const QString& projectDir, const QString& name,
                      const QString& target, QString* error, int* files = nullptr);
    // Writes the named variant ("all" for every one) under projectDir/broken/ with
    // an EXPECTED.txt table. *files (when given) becomes the number of files
    // written under broken/, also when a variant failed (those written before).
    static bool writeVariants(const kyGenProject& project, const QString& projectDir, const QString& which,
                              QString* error, int* files = nullptr);
};
