// The user manual: the user sections of the README, laid out as a PDF.
#pragma once

#include <QString>

class QTextDocument;

namespace kyManual {

// The heading of the README's section that points to the developers'
// documents; it and what follows it are not part of the manual.
extern const char* const developerSection;

// The manual's Markdown taken from the README's text: the title (the first
// "# " line), then every "## " section from the first on, up to the section
// named developerSection. Links to files of the source tree become their
// text (the manual stands alone); web links stay. Empty, with *error set,
// when the README has no title or no "## " section.
QString userSections(const QString& readme, QString* error);

// Fills doc with the Markdown: text in angle brackets stays text, code
// spans and code blocks are set in a monospace font, code blocks shaded,
// tables ruled with their header row repeated on each page.
void buildDocument(QTextDocument& doc, const QString& markdown);

// Lays the Markdown out on A4 pages with page numbers and writes the PDF to
// path (through a temporary file that replaces it only when complete).
bool writePdf(const QString& markdown, const QString& path, QString* error);

} // namespace kyManual
