/*
 * Collects the bytes of a file in memory and writes them to disk in one go. The writers append to
 * one buffer and return the object, so calls can be chained and their order is the layout of the
 * file. The static functions only format numbers; their text reaches the buffer through text() or
 * line().
 */
#include "kyGenOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <charconv>
#include <cstring>

namespace {
template <typename T> void appendLe(QByteArray& data, T v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T)); // the build targets little-endian machines only
    data.append(b, int(sizeof(T)));
}
} // namespace

kyGenOutput& kyGenOutput::i32(int32_t v) { appendLe(data, v); return *this; }
kyGenOutput& kyGenOutput::u32(uint32_t v) { appendLe(data, v); return *this; }
kyGenOutput& kyGenOutput::u16(uint16_t v) { appendLe(data, v); return *this; }
kyGenOutput& kyGenOutput::u8(uint8_t v) { appendLe(data, v); return *this; }
kyGenOutput& kyGenOutput::f32(float v) { appendLe(data, v); return *this; }
kyGenOutput& kyGenOutput::f64(double v) { appendLe(data, v); return *this; }

kyGenOutput& kyGenOutput::f64s(const double* v, int64_t count)
{
    // The byte count is narrowed to int, so count must stay below 2^28.
    data.append(reinterpret_cast<const char*>(v), int(count * 8));
    return *this;
}

kyGenOutput& kyGenOutput::str(const QByteArray& s)
{
    // The length leaves out the closing NUL: "ab" is stored as 2, then a, b and 0, seven bytes in
    // all.
    i32(int32_t(s.size()));
    data.append(s);
    data.append('\0');
    return *this;
}

kyGenOutput& kyGenOutput::raw(const QByteArray& s) { data.append(s); return *this; }
kyGenOutput& kyGenOutput::text(const std::string& s) { data.append(s.data(), int(s.size())); return *this; }

kyGenOutput& kyGenOutput::line(const std::string& s)
{
    text(s);
    data.append("\r\n", 2);
    return *this;
}

bool kyGenOutput::save(const QString& path, QString* error) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // Until commit() succeeds the target keeps its old content; a failed open or short write
    // returns without reaching it.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

std::string kyGenOutput::g6(double v)
{
    if (v == 0.0)
        v = 0.0; // no "-0"
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    // to_chars() writes no closing NUL, so the end has to come from r.ptr.
    return std::string(buf, r.ptr);
}

std::string kyGenOutput::exact(double v)
{
    if (v == 0.0)
        v = 0.0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string kyGenOutput::integer(int64_t v) { return std::to_string(v); }

std::string kyGenOutput::vec(double x, double y, double z)
{
    return g6(x) + ", " + g6(y) + ", " + g6(z);
}
