/*
 * Reads a run deck and its include files into one flat list of cards, each with its name, its
 * trimmed text fields and its place. read() resets the state and fixes the root folder, then
 * readFile() takes the set selections from the case control part and gathers bulk data cards,
 * calling itself for each INCLUDE. Included cards therefore land where the INCLUDE line stands.
 * Fields stay text; kyFeInt and kyFeReal convert them when a card is used.
 */
#include "kyFeDeck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

QString kyFeCard::place() const
{
    return QStringLiteral("(file %1, line %2)").arg(QFileInfo(file).fileName()).arg(line);
}

// Accepts whole decimal numbers only, so "1.0", a blank or a number beyond the int range returns
// false. *value is then left as it was, and callers rely on that for their defaults.
bool kyFeInt(const QString& text, int* value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

// Also takes the short forms of bulk data: "2.D+5" is read as 2.E+5 and "1.5-3" as 1.5E-3. A blank
// returns false and leaves *value unchanged.
bool kyFeReal(const QString& text, double* value)
{
    QString t = text.trimmed().toUpper();
    if (t.isEmpty())
        return false;
    t.replace(QLatin1Char('D'), QLatin1Char('E'));
    // An exponent without its letter: a sign after the first character that
    // follows no 'E'.
    for (int i = 1; i < t.size(); ++i) {
        // Starting at the second character keeps a leading sign out of this: "-1.2+4" becomes
        // "-1.2E+4".
        if ((t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')) && t[i - 1] != QLatin1Char('E')) {
            t.insert(i, QLatin1Char('E'));
            break;
        }
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok)
        *value = v;
    return ok;
}

namespace {

QString expandTabs(const QString& line)
{
    if (!line.contains(QLatin1Char('\t')))
        return line;
    QString out;
    for (QChar c : line) {
        // A tab fills up to the next multiple of eight columns: after "GRID" it adds four blanks,
        // so the next field starts at column 9.
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

// The data fields of one physical line of a fixed-field record.
QStringList fixedFields(const QString& line, bool large)
{
    QStringList out;
    // Both widths cover the 64 columns after the name, so a large-field line carries half as many
    // values. Past the end of a short line mid() gives empty text, which counts as a blank field.
    const int width = large ? 16 : 8;
    const int count = large ? 4 : 8;
    for (int k = 0; k < count; ++k)
        out << line.mid(8 + k * width, width).trimmed();
    return out;
}

bool isContinuation(const QString& line)
{
    if (line.isEmpty())
        return false;
    const QChar c = line.at(0);
    return c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char(',')
        || (c == QLatin1Char(' ') && line.left(8).trimmed().isEmpty() && !line.trimmed().isEmpty());
}

} // namespace

bool kyFeDeck::read(const QString& path)
{
    cards.clear();
    error.clear();
    spcSet = loadSet = mpcSet = 0;
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = QStringLiteral("cannot read the run deck %1").arg(path);
        return false;
    }
    // Canonical, with links resolved, because included files are compared with it in the same
    // form.
    m_root = QDir(info.absolutePath()).canonicalPath();
    return readFile(info.absoluteFilePath(), false, 0);
}

bool kyFeDeck::readFile(const QString& path, bool bulkOnly, int depth)
{
    // Also ends the recursion when a file includes itself, directly or through others.
    if (depth > 20) {
        error = QStringLiteral("INCLUDE nested too deep at %1").arg(path);
        return false;
    }
    // Regular files only: a pipe or a device would never end.
    struct stat st;
    QFile f(path);
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !f.open(QIODevice::ReadOnly)
        || f.size() > (qint64(1) << 30)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const qint64 size = f.size();
    const QByteArray bytes = f.readAll();
    // A read that ends early is no deck: a cut-short one would run.
    if (f.error() != QFileDevice::NoError || bytes.size() != size) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    // Latin-1 turns each byte into exactly one character, so the fixed columns stay in place
    // whatever bytes a comment holds.
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    // Without "BEGIN BULK" the whole file is bulk data (an include file).
    int bulkStart = 0;
    bool caseControl = false;
    if (!bulkOnly) {
        bulkStart = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].trimmed().toUpper().startsWith(QLatin1String("BEGIN BULK"))) {
                bulkStart = i + 1;
                break;
            }
        if (bulkStart < 0)
            bulkStart = 0;
    }
    static const QRegularExpression selection(QStringLiteral("^\\s*(SPC|LOAD|MPC)\\s*=\\s*(\\d+)\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    int subcases = 0;
    // Stops short of the BEGIN BULK line itself: with that line at index 4, bulkStart is 5 and
    // indices 0 to 3 are read. Without one, bulkStart is 0 and the loop does not run.
    for (int i = 0; i < bulkStart - 1; ++i) {
        const QString t = lines[i].trimmed().toUpper();
        if (t.startsWith(QLatin1String("CEND"))) {
            caseControl = true;
            continue;
        }
        if (!caseControl) {
            if (t.startsWith(QLatin1String("SOL ")) && !t.contains(QLatin1String("101"))
                && !t.contains(QLatin1String("SESTATIC"))) {
                error = QStringLiteral("only linear statics (SOL 101) is solved, not \"%1\" (file %2, line %3)")
                            .arg(lines[i].trimmed(), QFileInfo(path).fileName())
                            .arg(i + 1);
                return false;
            }
            continue;
        }
        if (t.startsWith(QLatin1String("SUBCASE")) && ++subcases > 1) {
            error = QStringLiteral("only one subcase is solved (file %1, line %2)").arg(QFileInfo(path).fileName()).arg(i + 1);
            return false;
        }
        // Other case control lines do not match and are passed over. If a set is selected twice,
        // the later line wins, so a choice inside the subcase overrides one above it.
        const QRegularExpressionMatch m = selection.match(t);
        if (m.hasMatch()) {
            const int id = m.captured(2).toInt();
            const QString key = m.captured(1);
            (key == QLatin1String("SPC") ? spcSet : key == QLatin1String("LOAD") ? loadSet : mpcSet) = id;
        }
    }

    for (int i = bulkStart; i < lines.size(); ++i) {
        QString line = expandTabs(lines[i]);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('$')))
            continue;
        const QString upper = line.trimmed().toUpper();
        // Ends this file only; after an included file the including one goes on.
        if (upper.startsWith(QLatin1String("ENDDATA")))
            break;
        if (upper.startsWith(QLatin1String("INCLUDE"))) {
            QString name = line.trimmed().mid(7).trimmed();
            if (name.startsWith(QLatin1Char('\'')))
                name = name.mid(1, name.indexOf(QLatin1Char('\''), 1) - 1);
            // A relative name is resolved against the folder of the file that holds the INCLUDE,
            // not the folder of the run deck.
            const QString target = QFileInfo(QFileInfo(path).absoluteDir(), name).absoluteFilePath();
            const QString canonical = QFileInfo(target).canonicalFilePath();
            if (canonical.isEmpty()) {
                error = QStringLiteral("cannot read the included file %1 (file %2, line %3)")
                            .arg(name, QFileInfo(path).fileName())
                            .arg(i + 1);
                return false;
            }
            // The added slash makes the match end at a folder name, so that a root "/a/run" does
            // not also cover "/a/run2".
            if (!canonical.startsWith(m_root + QLatin1Char('/'))) {
                error = QStringLiteral("the included file %1 lies outside the deck's folder (file %2, line %3)")
                            .arg(name, QFileInfo(path).fileName())
                            .arg(i + 1);
                return false;
            }
            if (!readFile(canonical, true, depth + 1))
                return false;
            continue;
        }
        // Continuations that belong to a card are consumed by the inner loop below, so one that
        // shows up here has no card before it.
        if (isContinuation(line)) {
            error = QStringLiteral("continuation line without a card (file %1, line %2)")
                        .arg(QFileInfo(path).fileName())
                        .arg(i + 1);
            return false;
        }
        kyFeCard card;
        card.file = path;
        card.line = i + 1;
        const bool free = line.left(10).contains(QLatin1Char(','));
        QString name = free ? line.section(QLatin1Char(','), 0, 0).trimmed() : line.left(8).trimmed();
        const bool large = name.endsWith(QLatin1Char('*'));
        if (large)
            name.chop(1);
        card.name = name.toUpper();
        if (free) {
            QStringList t = line.split(QLatin1Char(','));
            t.removeFirst();
            for (QString& s : t)
                s = s.trimmed();
            // Padding to eight keeps each line's fields at a fixed offset: the first data field of
            // the next line is at index 8 even if this line has only four. Entries past the
            // eighth, such as a continuation mark, are cut off.
            while (t.size() < 8)
                t << QString();
            card.fields = t.mid(0, 8);
        } else {
            card.fields = fixedFields(line, large);
        }
        // Continuation lines: fixed ('+', '*' or a blank first field) or free
        // (starting with a comma or '+').
        while (i + 1 < lines.size()) {
            QString next = expandTabs(lines[i + 1]);
            if (next.endsWith(QLatin1Char('\r')))
                next.chop(1);
            // Comment lines between a card and its continuation are stepped over, so they do not
            // end the card.
            if (next.startsWith(QLatin1Char('$'))) {
                ++i;
                continue;
            }
            // The line is left unread, since i has not moved, and the outer loop takes it up next.
            if (!isContinuation(next))
                break;
            ++i;
            // The form is decided line by line, so a fixed-field card may continue in free format
            // and the reverse. Two large-field lines add up to the eight fields of one small-field
            // line.
            if (next.left(10).contains(QLatin1Char(','))) {
                QStringList t = next.split(QLatin1Char(','));
                t.removeFirst();
                for (QString& s : t)
                    s = s.trimmed();
                while (t.size() < 8)
                    t << QString();
                card.fields += t.mid(0, 8);
            } else {
                card.fields += fixedFields(next, next.startsWith(QLatin1Char('*')));
            }
        }
        cards.append(card);
    }
    return true;
}
