/*
 * Makes deliberately damaged copies of a written project, driven by one table that pairs a variant
 * name with an error code and a text. A variant is made by copying the project tree and then
 * removing or editing one file in the copy; the prefix of the name chooses the file, the rest of
 * the name the damage. Writing a list of variants repeats this for each name and ends with a table
 * of the expected codes. The project has to be on disk first, because the damage is applied to its
 * real files.
 */
#include "kyGenBroken.h"

#include "kyGenOutput.h"
#include "kyGenProject.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {
struct Variant { const char* name; int code; const char* text; };
// A new row needs a prefix known to spoiledFile(), and either the ending "-missing" or a branch of
// its own in write(); without a branch the file would be written back unchanged. The order here is
// the order of names() and of the rows in EXPECTED.txt.
const Variant kVariants[] = {
    {"project-missing", 1, "project file missing"},
    {"project-empty", 1, "project file empty"},
    {"project-bad-first-token", 4, "first token is not NumParts"},
    {"project-no-dispcalc", 4, "DispCalc line missing"},
    {"project-no-initialgap", 4, "InitialGap line of net 0 missing"},
    {"project-few-matrices", 3, "one RigidityMatrix line of net 0 missing"},
    {"stl-missing", 1, "mesh of part 1 missing"},
    {"stl-truncated", 1, "binary mesh of part 1 ends in the middle of its last facet"},
    {"fastmap-missing", 9, "hole definitions missing"},
    {"fastmap-bad-line", 9, "hole data line with 7 tokens"},
    {"structure-missing", 10, "structure file of net 0 missing"},
    {"structure-bad-key", 10, "third token of the structure file is not NodeCoordinates"},
    {"structure-unknown-node", 10, "quadrangle grid names a node that does not exist"},
    {"initgap-missing", 16, "initial-gap file of net 0 missing"},
    {"initgap-short-row", 16, "initial-gap row with two tokens"},
    {"initgap-unknown-node", 16, "initial-gap row names nodes that do not exist"},
    {"stiffness-missing", 10, "stiffness file of the first block of net 0 missing"},
    {"stiffness-wrong-size", 10, "stiffness file of the first block declares one node too many"},
};

const Variant* find(const QString& name)
{
    for (const Variant& v : kVariants)
        if (name == QLatin1String(v.name))
            return &v;
    return nullptr;
}

// Needs a part for which isFixed() is false, since only that ends the search.
int firstFreePart(const kyGenProject& p)
{
    int part = 0;
    while (p.isFixed(part))
        ++part;
    return part;
}

// Leaves data untouched when the file cannot be opened and sets no message; the caller words the
// error.
bool readAll(const QString& path, QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    data = f.readAll();
    return true;
}

bool writeAll(const QString& path, const QByteArray& data, QString* error)
{
    kyGenOutput o;
    o.raw(data);
    return o.save(path, error);
}

// Adds to *copied without resetting it, so after a failure it holds the number of files copied up
// to then.
bool copyTree(const QString& from, const QString& to, QString* error, int* copied)
{
    const QString root = QFileInfo(from).absoluteFilePath();
    QDir src(root);
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = src.relativeFilePath(path);
        // The variants are written below the project folder itself, so without this test a copy
        // would take in the earlier variants as well.
        if (rel.startsWith("broken/") || rel.startsWith("reference/") || rel.startsWith("gapcloud/"))
            continue;
        const QString dst = to + "/" + rel;
        QDir().mkpath(QFileInfo(dst).absolutePath());
        // QFile::copy() refuses to overwrite an existing file.
        QFile::remove(dst);
        if (!QFile::copy(path, dst)) {
            *error = QStringLiteral("Cannot copy %1 to %2").arg(path, dst);
            return false;
        }
        ++*copied;
    }
    return true;
}

// Removes every CR LF line that starts with the key.
QByteArray dropLines(const QByteArray& text, const QByteArray& key, bool onlyFirst)
{
    // Splitting at LF leaves the CR at the end of each piece, so a dropped line takes its whole
    // line end along. With the key "B", "A\r\nB\r\n" splits into "A\r", "B\r" and an empty piece,
    // and comes back as "A\r\n".
    QList<QByteArray> lines = text.split('\n');
    QByteArray out;
    bool dropped = false;
    for (int i = 0; i < lines.size(); ++i) {
        // With onlyFirst set, later lines that match are kept; the key has to stand at the very
        // start of the line, before any blanks.
        if (lines[i].startsWith(key) && !(onlyFirst && dropped)) {
            dropped = true;
            continue;
        }
        out += lines[i];
        // The last piece had no LF behind it, so none is added and the text keeps its original
        // ending.
        if (i + 1 < lines.size())
            out += '\n';
    }
    return out;
}
} // namespace

QStringList kyGenBroken::names()
{
    QStringList out;
    for (const Variant& v : kVariants)
        out << QLatin1String(v.name);
    return out;
}

int kyGenBroken::expectedCode(const QString& name)
{
    const Variant* v = find(name);
    return v ? v->code : -1;
}

QString kyGenBroken::description(const QString& name)
{
    const Variant* v = find(name);
    return v ? QLatin1String(v->text) : QString();
}

// Used both for the damage and for the EXPECTED.txt row, so the two name the same file. Only the
// prefix is tested; a name with none of these prefixes gives an empty string.
QString kyGenBroken::spoiledFile(const kyGenProject& p, const QString& name)
{
    if (name.startsWith("project-"))
        return p.projectFile();
    if (name.startsWith("stl-"))
        return p.stlFile(1);
    if (name.startsWith("fastmap-"))
        return p.fasteningMapFile();
    if (name.startsWith("structure-"))
        return p.structureFile(0);
    if (name.startsWith("initgap-"))
        return p.initialGapFile(0);
    if (name.startsWith("stiffness-"))
        return p.stiffnessFile(0, firstFreePart(p), false);
    return QString();
}

bool kyGenBroken::write(const kyGenProject& p, const QString& projectDir, const QString& name,
                        const QString& target, QString* error, int* files)
{
    // Lets the counting below work the same way when the caller passes no counter.
    int own = 0;
    int& copied = files ? *files : own;
    copied = 0;
    // Checked before the target is removed, so an unknown name leaves the disk as it was.
    if (!find(name)) {
        *error = QStringLiteral("unknown broken variant %1").arg(name);
        return false;
    }
    // Whatever target held is deleted, so that no file of an earlier run survives in the variant.
    QDir(target).removeRecursively();
    if (!copyTree(projectDir, target, error, &copied))
        return false;
    const QString file = target + "/" + spoiledFile(p, name);
    QByteArray data;
    // Handles every "-missing" variant without a branch per name; the removed file had been
    // counted by copyTree() and is taken off again.
    if (name.endsWith("-missing")) {
        if (!QFile::remove(file)) {
            *error = "cannot remove " + file;
            return false;
        }
        --copied;
        return true;
    }
    if (!readAll(file, data)) {
        *error = "cannot read " + file;
        return false;
    }
    if (name == "project-empty") {
        data.clear();
    } else if (name == "project-bad-first-token") {
        // Replaces every occurrence in the file, not just the first token.
        data.replace("NumParts", "NumPart");
    } else if (name == "project-no-dispcalc") {
        data = dropLines(data, "DispCalc", false);
    } else if (name == "project-no-initialgap") {
        data = dropLines(data, "InitialGap", true);
    } else if (name == "project-few-matrices") {
        // The trailing blank in the key keeps names such as RigidityMatrix10 from matching.
        data = dropLines(data, "RigidityMatrix1 ", true);
    } else if (name == "stl-truncated") {
        // Half a facet short: no facet count fits the size, whatever the header says.
        data.chop(25);
    } else if (name == "fastmap-bad-line") {
        const QByteArray key("  PivotPartId = 0\r\n");
        // The key is put back with the bad row right behind it, so the row lands at the head of
        // the data that follows this line.
        data.replace(data.indexOf(key), key.size(), key + "0  1  2  3  4  5  6\r\n");
    } else if (name == "structure-bad-key") {
        data.replace("NodeCoordinates", "NodeCoords");
    } else if (name == "structure-unknown-node") {
        // Steps from the key to the start of the next line and replaces the text up to its first
        // blank, so a line "12 13 14" would become "99999999 13 14".
        const int at = data.indexOf("BlueDivision");
        const int lineEnd = data.indexOf('\n', at) + 1;
        const int tokenEnd = data.indexOf(' ', lineEnd);
        data.replace(lineEnd, tokenEnd - lineEnd, "99999999");
    } else if (name == "initgap-short-row") {
        const QByteArray key("PartId2 = 1\r\n");
        data.replace(data.indexOf(key), key.size(), key + "1  100001\r\n");
    } else if (name == "initgap-unknown-node") {
        const QByteArray key("PartId2 = 1\r\n");
        data.replace(data.indexOf(key), key.size(), key + "99999999  99999998  0.1\r\n");
    } else if (name == "stiffness-wrong-size" && !file.endsWith(".bnr")) {
        // The text form has the count as the last word of its first line: "NumNodes = 400" becomes
        // "NumNodes = 401", while the data below still describe 400 nodes.
        const int end = data.indexOf('\r');
        const int n = data.left(end).split(' ').last().toInt();
        data.replace(0, end, "NumNodes = " + QByteArray::number(n + 1));
    } else if (name == "stiffness-wrong-size") {
        // The .bnr form starts with the count as a 32-bit integer in the machine's byte order;
        // only these four bytes change, so the file keeps its length.
        int32_t count = 0;
        memcpy(&count, data.constData(), 4);
        ++count;
        data.replace(0, 4, QByteArray(reinterpret_cast<const char*>(&count), 4));
    }
    return writeAll(file, data, error);
}

bool kyGenBroken::writeVariants(const kyGenProject& p, const QString& projectDir, const QString& which,
                                QString* error, int* files)
{
    const QStringList list = which == "all" ? names() : QStringList{which};
    kyGenOutput table;
    table.line("# variant, code of the open, spoiled file, what is wrong");
    int written = 0;
    for (const QString& name : list) {
        int variant = 0;
        const bool ok = write(p, projectDir, name, projectDir + "/broken/" + name, error, &variant);
        written += variant;
        // Updated before the result is tested, so that the count is also right when this variant
        // fails.
        if (files)
            *files = written;
        // Stops at the first failure; EXPECTED.txt is then not written, though finished variants
        // stay on disk.
        if (!ok)
            return false;
        table.line(name.toStdString() + " " + std::to_string(expectedCode(name)) + " " +
                   spoiledFile(p, name).toStdString() + " " + description(name).toStdString());
    }
    if (!table.save(projectDir + "/broken/EXPECTED.txt", error))
        return false;
    // The extra one is EXPECTED.txt itself: variants of 40 and 39 files give 80.
    if (files)
        *files = written + 1;
    return true;
}
