#include "kyManual.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kyManual {

const char* const developerSection = "Further documents";

QString userSections(const QString& readme, QString* error)
{
    const QStringList lines = readme.split(QLatin1Char('\n'));
    QString title;
    int first = -1;
    int end = lines.size();
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (title.isEmpty() && first < 0 && line.startsWith(QLatin1String("# ")))
            title = line;
        else if (line.startsWith(QLatin1String("## "))) {
            if (first < 0)
                first = i;
            if (line.mid(3).trimmed() == QLatin1String(developerSection)) {
                end = i;
                break;
            }
        }
    }
    if (title.isEmpty() || first < 0 || first >= end) {
        *error = title.isEmpty() ? QStringLiteral("the README has no title line (\"# ...\")")
                                 : QStringLiteral("the README has no section (\"## ...\") before \"")
                                       + QLatin1String(developerSection) + QLatin1Char('"');
        return QString();
    }
    QString text = title + QStringLiteral("\n\n") + lines.mid(first, end - first).join(QLatin1Char('\n'));
    // [text](target) with a target in the source tree: the text alone.
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]*)\\]\\((?!https?:|mailto:)[^)]*\\)"));
    text.replace(link, QStringLiteral("\\1"));
    return text;
}

namespace {

// True when every glyph of the font advances by the same width: what makes a
// font monospace on the page. Some monospace fonts (Noto Sans Mono) set no
// fixed-pitch flag, so the flag that QFontInfo::fixedPitch reads is not asked.
bool equalAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('M'));
    if (!(width > 0))
        return false;
    for (const QChar c : QStringLiteral("il.|_W0<>=-"))
        if (std::fabs(metrics.horizontalAdvance(c) - width) > 1e-3 * width)
            return false;
    return true;
}

// The family that code is set in: the one the system names "monospace" when
// its glyphs have one width, else the platform's fixed font, else the first
// installed family whose glyphs have one width (the ones that say they are of
// fixed pitch first); the system's "monospace" when none has.
QString monospaceFamily()
{
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    const QString resolved = QFontInfo(mono).family();
    QStringList candidates{resolved, QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    const QFontDatabase fonts;
    QStringList unflagged;
    for (const QString& family : fonts.families())
        (fonts.isFixedPitch(family) ? candidates : unflagged).append(family);
    candidates += unflagged;
    for (const QString& family : candidates) {
        QFont font(family);
        font.setPointSizeF(10);
        if (QFontInfo(font).family() == family && equalAdvances(font))
            return family;
    }
    return resolved;
}

// Sets the font family of the code spans and code blocks to a monospace one,
// shades the code blocks, spaces the headings and rules the tables. The
// Markdown reader marks code with the platform's fixed font, which may not be
// a monospace one where no desktop is (the offscreen platform gives its
// proportional font), so its explicit family is what marks code here.
void styleDocument(QTextDocument& doc)
{
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const QString mono = monospaceFamily();
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const bool codeBlock = format.hasProperty(QTextFormat::BlockCodeLanguage);
        if (codeBlock) {
            format.setBackground(QColor(238, 238, 238));
            format.setLeftMargin(12);
            format.setTopMargin(0);
            format.setBottomMargin(0);
            format.setNonBreakableLines(true);
        } else if (format.headingLevel() > 0) {
            format.setTopMargin(format.headingLevel() <= 2 ? 16 : 10);
            format.setBottomMargin(4);
            format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat chars = fragment.charFormat();
            if (!codeBlock && !(chars.hasProperty(QTextFormat::FontFamily) && chars.fontFamily() == fixed))
                continue;
            chars.setFontFamily(mono);
            chars.setFontFixedPitch(true);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(chars);
        }
    }
    // A "|" inside a table cell is written "\\|" in the Markdown, also in
    // code; the reader keeps the backslash there.
    for (QTextCursor found = doc.find(QStringLiteral("\\|")); !found.isNull();
         found = doc.find(QStringLiteral("\\|"), found)) {
        if (found.currentTable())
            found.insertText(QStringLiteral("|"), found.charFormat());
    }
    // Tables: thin single rules and the header row repeated on each page.
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorderCollapse(true);
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderBrush(QColor(120, 120, 120));
        format.setCellSpacing(0);
        format.setCellPadding(3);
        format.setHeaderRowCount(1);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Each column's width grows with the square root of its cells'
        // average text length (long descriptions wrap, short names do not),
        // none narrower than a seventh of the table.
        const int columns = table->columns();
        QVector<double> share(columns, 0.0);
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < table->rows(); ++r) {
                QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
                cell.setPosition(table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
                share[c] += cell.selectedText().size();
            }
            share[c] = std::sqrt(std::max(share[c] / std::max(table->rows(), 1), 1.0));
        }
        for (int pass = 0; pass < 2; ++pass) {
            const double sum = std::accumulate(share.begin(), share.end(), 0.0);
            for (double& s : share)
                s = std::max(100 * s / sum, 100.0 / 7);
        }
        QVector<QTextLength> widths;
        const double sum = std::accumulate(share.begin(), share.end(), 0.0);
        for (double s : share)
            widths.append(QTextLength(QTextLength::PercentageLength, 100 * s / sum));
        format.setColumnWidthConstraints(widths);
        table->setFormat(format);
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = table->cellAt(0, c);
            QTextCharFormat head = cell.format();
            head.setBackground(QColor(225, 225, 225));
            cell.setFormat(head);
        }
    }
}

} // namespace

void buildDocument(QTextDocument& doc, const QString& markdown)
{
    QFont body(QStringLiteral("sans-serif"), 10);
    body.setStyleHint(QFont::SansSerif);
    doc.setDefaultFont(body);
    // Text in angle brackets is a placeholder ("<name>"), not HTML.
    doc.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                               | QTextDocument::MarkdownNoHTML));
    styleDocument(doc);
}

bool writePdf(const QString& markdown, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("KYLN Simulator user manual"));
        pdf.setCreator(QStringLiteral("kyln_manual"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        pdf.setResolution(300);
        QTextDocument doc;
        buildDocument(doc, markdown);
        doc.print(&pdf);
    }
    if (!file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace kyManual
