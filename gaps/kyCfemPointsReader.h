#pragma once
// The measurement points file of the external-solver coupling (".xyz"): text
// split into records at "=", ",", CR and LF (empty records dropped), each
// record split into fields at blanks and tabs. A record of fewer than three
// fields ends the points; a record of four fields is a named point (name,
// x, y, z); any other record takes x, y and z from its first three fields.

#include "common/kyV3d.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class kyCfemPointsReader
{
public:
    // The largest points file read.
    static constexpr qint64 maxBytes = qint64(64) << 20;

    // Reads the points of the text (up to its first zero byte). False, with
    // *error saying which record, when a coordinate is not a finite number
    // or no point is read; the lists are then left as they were.
    static bool parse(const QByteArray& text, QVector<kyV3d>* points, QVector<QString>* names, QString* error);
    // The same for a file; *error names the file.
    static bool read(const QString& path, QVector<kyV3d>* points, QVector<QString>* names, QString* error);
};
