// kyln_manual: makes the user manual from the README.
//
//   kyln_manual <README.md> <manual.pdf>
//
// Runs without a display (the offscreen platform unless one is named).

#include "kyManual.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kyln_manual <README.md> <manual.pdf>\n");
        return 2;
    }
    const QString readme = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QFile in(readme);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kyln_manual: %s: %s\n", qPrintable(readme), qPrintable(in.errorString()));
        return 1;
    }
    QString error;
    const QString markdown = kyManual::userSections(QString::fromUtf8(in.readAll()), &error);
    if (markdown.isEmpty() || !kyManual::writePdf(markdown, output, &error)) {
        std::fprintf(stderr, "kyln_manual: %s: %s\n", qPrintable(readme), qPrintable(error));
        return 1;
    }
    return 0;
}
