#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

// A file being built in memory: little-endian binary fields and CR LF text lines
// with numbers always in the C locale (independent of the process locale).
class kyGenOutput
{
public:
    kyGenOutput& i32(int32_t v);
    kyGenOutput& u32(uint32_t v);
    kyGenOutput& u16(uint16_t v);
    kyGenOutput& u8(uint8_t v);
    kyGenOutput& f32(float v);
    kyGenOutput& f64(double v);
    kyGenOutput& f64s(const double* v, int64_t count);
    // int32 length, the bytes, one NUL.
    kyGenOutput& str(const QByteArray& s);
    kyGenOutput& raw(const QByteArray& s);
    kyGenOutput& text(const std::string& s);
    // Text followed by CR LF.
    kyGenOutput& line(const std::string& s = std::string());

    const QByteArray& bytes() const { return data; }
    QByteArray& bytes() { return data; }
    // Writes the whole file through a temporary file and a rename.
    bool save(const QString& path, QString* error) const;

    // Numbers in the C locale: 'g' with six significant digits, and the shortest
    // text that reads back to the same double.
    static std::string g6(double v);
    static std::string exact(double v);
    static std::string integer(int64_t v);
    // "x, y, z" with g6.
    static std::string vec(double x, double y, double z);

private:
    QByteArray data;
};
