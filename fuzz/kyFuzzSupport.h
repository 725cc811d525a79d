#pragma once
// Shared set-up of the fuzz targets: an application object on the offscreen
// platform, unattended prompts, a private session log, and a private folder
// where a target writes its input as the file that a reader opens.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class kyNetScene;

class kyFuzzSupport
{
public:
    // Once per process; every target calls it first.
    static void init();
    // The private temporary folder of this process.
    static QString folder();
    // Writes the bytes as folder()/name (replacing it) and returns the path.
    static QString writeFile(const QString& name, const QByteArray& bytes);
    // The input cut at each separator line "%%%%\n" into at most maxParts parts
    // (the last part takes the rest); missing parts are empty.
    static QList<QByteArray> split(const uint8_t* data, size_t size, int maxParts);
    // The separator that split() cuts at (for seed inputs).
    static const char* separator() { return "%%%%\n"; }
    // The input as a byte array (a copy).
    static QByteArray bytes(const uint8_t* data, size_t size);
    // A scene of two plates ("Plate0", "Plate1") in one part set, as the
    // example project has. With holes: the example's eight holes of two
    // diameters (3.2 and 4.8) in their diameter groups, and a current stage.
    static std::unique_ptr<kyNetScene> twoPlateScene(bool withHoles);
};
