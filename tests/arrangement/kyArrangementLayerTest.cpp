// The arrangement folder holds no widget and runs where no window exists:
// neither its files nor any project header they include (followed through
// every level) include a header of Qt's widget module, the plotting library
// or a folder above it.

#include "kyTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Walks the include graph of the arrangement folder as text, without a compiler. The test puts the
// folder's own sources in a queue, and includesOf returns the includes of each file with the
// opening delimiter kept in front. Angle-bracket names are judged and not followed. Quoted names
// are judged too, then queued once if they exist under the source root. Offending includes are
// gathered with the file that holds them, so one failure lists them together.
QStringList includesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Group 1 is the delimiter and group 2 the name, so a line including QDir in angle brackets
    // yields "<QDir". The multiline option lets ^ match at the start of each line, not only at the
    // start of the file.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"),
                                            QRegularExpression::MultilineOption);
    QStringList out;
    auto it = include.globalMatch(QString::fromUtf8(f.readAll()));
    while (it.hasNext()) {
        const auto m = it.next();
        out << m.captured(1) + m.captured(2);
    }
    return out;
}

} // namespace

TEST(ArrangementLayer, NoWidgetHeaderReached)
{
    const QString root = kytest::sourceDir();
    const QString widgets = QLibraryInfo::location(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets/");
    // Widget headers are recognised by their existence in this folder; with a wrong path the
    // look-ups would find nothing and the test would pass.
    ASSERT_TRUE(QFileInfo(widgets + QStringLiteral("QWidget")).exists()) << qPrintable(widgets);
    const QStringList above = {QStringLiteral("dialogs/"), QStringLiteral("workspace/"), QStringLiteral("app/"),
                               QStringLiteral("commands/"), QStringLiteral("scripting/")};

    QStringList pending;
    for (const QString& name : QDir(root + QStringLiteral("/arrangement")).entryList({"*.h", "*.cpp"}, QDir::Files))
        pending << QStringLiteral("arrangement/") + name;
    // An empty or wrong folder would also pass, hence the minimum count.
    ASSERT_GT(pending.size(), 20);
    // Starting files count as seen, so they are not queued again, and include cycles end.
    QSet<QString> seen(pending.begin(), pending.end());
    QStringList found;
    while (!pending.isEmpty()) {
        const QString file = pending.takeFirst();
        const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
        for (const QString& inc : includesOf(root + QLatin1Char('/') + file)) {
            const QString name = inc.mid(1);
            if (inc.startsWith(QLatin1Char('<'))) {
                const QString base = name.section(QLatin1Char('/'), -1);
                if (name.startsWith(QLatin1String("QtWidgets")) || name.contains(QLatin1String("qcustomplot"))
                    || (base.startsWith(QLatin1Char('Q')) && QFileInfo::exists(widgets + base)))
                    found << file + QStringLiteral(": ") + inc;
                continue;
            }
            for (const QString& a : above)
                if (name.startsWith(a))
                    found << file + QStringLiteral(": ") + inc;
            if (name.section(QLatin1Char('/'), -1).startsWith(QLatin1String("ui_")))
                found << file + QStringLiteral(": ") + inc; // a designer form
            // A project header, named from the root or beside the file.
            QString next = QFileInfo::exists(root + QLatin1Char('/') + name) ? name : folder + name;
            // Names found neither from the root nor beside the including file are not followed.
            if (!QFileInfo::exists(root + QLatin1Char('/') + next))
                continue;
            if (!seen.contains(next)) {
                seen.insert(next);
                pending << next;
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << qPrintable(found.join(QLatin1Char('\n')));
}
