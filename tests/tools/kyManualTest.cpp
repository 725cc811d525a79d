// The user manual's maker: which parts of the README it takes, and that the
// laid-out document keeps every word (placeholders in angle brackets are
// text, not HTML that would swallow what follows), sets code in a monospace
// font and shows a "|" of a table cell without its escape.

#ifdef KYLN_HAVE_MANUAL

#include "kyManual.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Manual, TakesTheUserSectionsOfTheReadme)
{
    const QString readme = QStringLiteral("# Product\n\nBuild it:\n\n    bash build.sh\n\n"
                                          "## What it does\n\nSee [the design](docs/design.md) and "
                                          "[the site](https://example.org/x).\n\n"
                                          "### Details\n\nMore.\n\n"
                                          "## Further documents\n\n- [a](docs/a.md)\n\n## Later\n\nNot taken.\n");
    QString error;
    const QString manual = kyManual::userSections(readme, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(manual.startsWith(QLatin1String("# Product\n\n## What it does\n"))) << manual.toStdString();
    EXPECT_FALSE(manual.contains(QLatin1String("build.sh")));
    EXPECT_TRUE(manual.contains(QLatin1String("### Details\n\nMore.")));
    EXPECT_FALSE(manual.contains(QLatin1String("Further documents")));
    EXPECT_FALSE(manual.contains(QLatin1String("Not taken")));
    // A link into the source tree becomes its text; a web link stays.
    EXPECT_TRUE(manual.contains(QLatin1String("See the design and [the site](https://example.org/x).")));

    // What it refuses, and says why.
    struct Bad {
        const char* readme;
        const char* says;
    };
    for (const Bad& bad : {Bad{"No title\n\n## Section\n", "no title"},
                           Bad{"# Title\n\nOnly an introduction.\n", "no section"},
                           Bad{"# Title\n\n## Further documents\n\n- a\n", "no section"}}) {
        SCOPED_TRACE(bad.readme);
        error.clear();
        EXPECT_TRUE(kyManual::userSections(QString::fromLatin1(bad.readme), &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(bad.says))) << error.toStdString();
    }
}

TEST(Manual, KeepsEveryWordAndSetsCodeInMonospace)
{
    const QString markdown = QStringLiteral(
        "# Title\n\n## Files\n\n"
        "The log says \"Generation: <reason>: no file written\"; the `.part-<host>-<pid>` folders go.\n\n"
        "    -load=proj.kvr\n    -save=out.txt\n\n"
        "| name | what |\n|---|---|\n| `a_<lin\\|trig>/` | the last words |\n");
    QTextDocument doc;
    kyManual::buildDocument(doc, markdown);
    const QString text = doc.toPlainText();
    for (const char* kept : {"Generation: <reason>: no file written", ".part-<host>-<pid>", "folders go.",
                             "-load=proj.kvr", "-save=out.txt", "a_<lin|trig>/", "the last words"})
        EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("\\|")));

    // The code span, the code block and the code in the table are set in
    // one family, whose glyphs all advance by the same width; the body text
    // is not set in it. (The widths are measured: a monospace font need not
    // carry the fixed-pitch flag that QFontInfo::fixedPitch reads.)
    auto formatAt = [&doc](const QString& what) {
        const QTextCursor found = doc.find(what);
        EXPECT_FALSE(found.isNull()) << what.toStdString();
        return found.charFormat();
    };
    auto equalAdvances = [](const QFont& font) {
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
        bool equal = width > 0;
        for (const QChar c : QStringLiteral("il.|_W0<>=-"))
            equal = equal && std::fabs(metrics.horizontalAdvance(c) - width) <= 1e-3 * width;
        return equal;
    };
    const QTextCharFormat span = formatAt(QStringLiteral(".part-<host>"));
    const QString code = span.fontFamily();
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(formatAt(QStringLiteral("-save=out.txt")).fontFamily(), code);
    EXPECT_EQ(formatAt(QStringLiteral("a_<lin")).fontFamily(), code);
    EXPECT_TRUE(equalAdvances(span.font())) << code.toStdString() << " resolves to "
                                            << QFontInfo(span.font()).family().toStdString();
    const QTextCharFormat body = formatAt(QStringLiteral("folders go"));
    EXPECT_NE(body.hasProperty(QTextFormat::FontFamily) ? body.fontFamily() : doc.defaultFont().family(), code);

    // The table has rules and repeats its header row on a new page.
    int tables = 0;
    for (QTextFrame* frame : doc.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            ++tables;
            EXPECT_GT(table->format().border(), 0);
            EXPECT_EQ(table->format().headerRowCount(), 1);
        }
    EXPECT_EQ(tables, 1);
}

} // namespace

#endif
