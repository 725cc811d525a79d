#pragma once
// Counts in the program's messages: "1 gap file", "2 gap files", "0 gap
// files", so that a text never says "1 other lines".

#include <QString>

// The count and the noun: the singular for a count of 1, else the plural,
// which is the singular with "s" unless given.
QString counted(qint64 count, const QString& singular, const QString& plural = QString());
