// Speed of the bulk-data reader, as a ratio against a plain read of the same
// bytes split into lines (QTextStream::readLineInto, Latin-1), both measured
// in this run. Each run does the plain split first, then the read: the read
// leaves a large heap behind that would slow a split made after it. The
// ratio is the plain split's seconds over the reader's (target: 0.25 or more).
//
//   bench_bdf            the largest real deck of the shared test data, and a
//                        generated deck of 201,402 GRID and 200,500 CQUAD4
//                        cards, plain and compressed
//   bench_bdf FILE...    one JSON line per file: the file, the seconds of the
//                        read, the seconds of the plain read, the recognised
//                        cards per card name and the unrecognised records

#include "common/kyLoadingSignals.h"
#include "common/kyLocal8Bit.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <cstdio>

namespace {

struct Measure
{
    bool ok = false;
    QString error;
    double seconds = 0.0;      // reading every file of the load into cards
    double postSeconds = 0.0;  // classification, renumbering, conversion
    double plainSeconds = 0.0; // the same files' bytes split into lines
    qint64 lines = 0;
    qint64 bytes = 0;
    int cards = 0;
    int unrecognised = 0;
    QMap<QString, int> perName;
};

double secondsOf(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) * 1e-9;
}

// Best of a few runs of the reader and of the plain split (the machine may
// be busy with other work; the fastest run is the least disturbed).
// The same files as the reader reads them, loaded the same way and split into
// lines; returns the seconds.
double plainSplit(const QVector<QString>& files, qint64* lines, qint64* bytes)
{
    QElapsedTimer p;
    p.start();
    *lines = 0;
    *bytes = 0;
    for (const QString& name : files) {
        QByteArray text;
        QString error;
        if (!kyBdfReader::loadFileText(name, &text, &error))
            continue;
        *bytes += text.size();
        QTextStream stream(&text, QIODevice::ReadOnly);
        stream.setCodec("ISO 8859-1");
        QString line;
        while (stream.readLineInto(&line))
            ++*lines;
    }
    return secondsOf(p);
}

Measure measure(const QString& path, int runs)
{
    Measure m;
    m.seconds = 1e30;
    m.plainSeconds = 1e30;
    m.postSeconds = 1e30;
    QVector<QString> files;
    {
        // A first read finds the files of the load and the counts.
        kyBdfReader reader;
        m.ok = reader.readFiles(path, nullptr);
        files = reader.fileNames;
        m.cards = reader.cards.size();
        for (const kyBdfElementAbstract* c : reader.cards)
            ++m.perName[c->cardName];
        m.unrecognised = reader.unrecognizedText.count(QLatin1String("\r\n"));
        if (!m.ok)
            m.error = reader.errorMessage;
    }
    for (int run = 0; run < runs; ++run) {
        m.plainSeconds = qMin(m.plainSeconds, plainSplit(files, &m.lines, &m.bytes));

        kyBdfReader reader;
        kyLoadingSignals signalsOfTheView;
        QElapsedTimer t;
        t.start();
        const bool ok = reader.readFiles(path, &signalsOfTheView);
        m.seconds = qMin(m.seconds, secondsOf(t));
        if (ok) {
            t.restart();
            reader.postProcess();
            m.postSeconds = qMin(m.postSeconds, secondsOf(t));
        }
    }
    if (!m.ok)
        m.postSeconds = 0.0;
    return m;
}

// Recognised cards per name, as read from the files.
QJsonObject recognised(const Measure& m)
{
    QJsonObject o;
    for (auto it = m.perName.constBegin(); it != m.perName.constEnd(); ++it)
        if (it.value() > 0)
            o.insert(it.key(), it.value());
    return o;
}

void printJson(const QString& path, const Measure& m)
{
    QJsonObject o;
    o.insert("file", path);
    o.insert("ok", m.ok);
    if (!m.ok)
        o.insert("error", m.error);
    o.insert("seconds", m.seconds);
    o.insert("plain_read_seconds", m.plainSeconds);
    o.insert("post_process_seconds", m.postSeconds);
    o.insert("recognised", recognised(m));
    o.insert("unrecognised", m.unrecognised);
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
}

void printRatio(const char* what, const Measure& m)
{
    const double rate = m.seconds > 0 ? m.cards / m.seconds : 0.0;
    const double plainRate = m.plainSeconds > 0 ? m.lines / m.plainSeconds : 0.0;
    std::printf("%-34s %8.1f MB  %9d cards  reader %9.0f cards/s %7.1f MB/s | plain split %9.0f lines/s %7.1f MB/s"
                " | ratio %.2f (target >= 0.25) | post-processing %.3f s\n",
                what, m.bytes / 1e6, m.cards, rate, m.bytes / 1e6 / m.seconds, plainRate,
                m.bytes / 1e6 / m.plainSeconds, m.plainSeconds / m.seconds, m.postSeconds);
    if (!m.ok)
        std::printf("    read failed: %s\n", qPrintable(m.error));
}

QString field8(const QString& s)
{
    return s.leftJustified(8, QLatin1Char(' '), true);
}

// A strip of quads with one PSHELL per quad, each in a part of its own
// ("$PART" lines), as pre-processors write models of many components: the
// property set of the model is as large as its element set.
QByteArray generatedPropertyDeck(int groups)
{
    QByteArray out;
    out += "$ generated property set\nBEGIN BULK\n";
    out += "MAT1    1       7.+10           .33     2.7-9\n";
    for (int k = 0; k <= groups; ++k) {
        out += QString::asprintf("GRID    %-8d        %-8d0.      0.\n", 2 * k + 1, k).toLatin1();
        out += QString::asprintf("GRID    %-8d        %-8d1.      0.\n", 2 * k + 2, k).toLatin1();
    }
    for (int k = 1; k <= groups; ++k) {
        out += QString::asprintf("$PART %d PSHELL %d\n", k, k).toLatin1();
        // Thicknesses 1.0001 to 1.8795: every property differs.
        out += QString::asprintf("PSHELL  %-8d1       %-8.4f1\n", k, 1.0 + k * 1e-4).toLatin1();
        out += QString::asprintf("CQUAD4  %-8d%-8d%-8d%-8d%-8d%-8d\n", k, k, 2 * k - 1, 2 * k, 2 * k + 2, 2 * k + 1)
                   .toLatin1();
    }
    return out;
}

// A plate of nx x ny grids in small-field form, with one CQUAD4 per cell.
QByteArray generatedDeck(int nx, int ny)
{
    QByteArray out;
    out.reserve(qint64(nx) * ny * 120);
    out += "$ generated plate\nBEGIN BULK\n";
    out += "MAT1    1       7.+10           .33     2.7-9\n";
    out += "PSHELL  1       1       1.5\n";
    QString line;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int id = j * nx + i + 1;
            line = field8(QStringLiteral("GRID")) + field8(QString::number(id)) + field8(QString())
                   + field8(QString::number(i * 2.5, 'f', 2)) + field8(QString::number(j * 1.25 + 0.001, 'g', 5))
                   + field8(QStringLiteral("1.5-3"));
            out += kyToLocal8Bit(line);
            out += '\n';
        }
    }
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            const int a = j * nx + i + 1;
            const int e = j * (nx - 1) + i + 1;
            line = field8(QStringLiteral("CQUAD4")) + field8(QString::number(e)) + field8(QStringLiteral("1"))
                   + field8(QString::number(a)) + field8(QString::number(a + 1))
                   + field8(QString::number(a + nx + 1)) + field8(QString::number(a + nx));
            out += kyToLocal8Bit(line);
            out += '\n';
        }
    }
    out += "ENDDATA\n";
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString largestRealDeck()
{
    QString dir = qEnvironmentVariable("KYLN_TESTDATA");
    if (dir.isEmpty())
        dir = QStringLiteral(KYLN_DEFAULT_TESTDATA);
    QString best;
    qint64 size = -1;
    QDir bdf(dir + "/bdf");
    const QStringList filters = {"*.bdf", "*.dat", "*.inp"};
    for (const QFileInfo& f : bdf.entryInfoList(filters, QDir::Files)) {
        if (f.size() > size) {
            size = f.size();
            best = f.absoluteFilePath();
        }
    }
    return best;
}

// The finite-element model's load (reader, finishing steps and conversion
// into entities) against the reader alone (files read and post-processed),
// best of a few runs each, in the current folder (the model writes its
// recognised-cards file there).
void printModelRatio(const char* what, const QString& path, int runs)
{
    double readerSeconds = 1e30, finishedSeconds = 1e30, modelSeconds = 1e30;
    bool ok = true;
    QString error;
    int nodes = 0, elements = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        {
            kyBdfReader reader;
            ok = reader.readFiles(path, nullptr) && ok;
            reader.postProcess();
        }
        readerSeconds = qMin(readerSeconds, secondsOf(t));
        t.restart();
        {
            // The reader with the finishing steps the model runs before its
            // conversion (part-group report, recognised-cards file, log).
            kyBdfReader reader;
            reader.readFiles(path, nullptr);
            reader.postProcess();
            reader.reportPartGroups();
            reader.writeRecognizedLog(QStringLiteral("Recognized_BDF.log"));
            reader.logUnrecognized(QStringLiteral("Unrecognized_BDF.log"));
        }
        finishedSeconds = qMin(finishedSeconds, secondsOf(t));
        t.restart();
        {
            kyBdfModel model(nullptr);
            if (!model.loadFile(path)) {
                ok = false;
                error = model.errorMessage();
            }
            nodes = model.nodes.size();
            elements = model.elements.size();
        }
        modelSeconds = qMin(modelSeconds, secondsOf(t));
    }
    std::printf("%-34s model load %.3f s (%d nodes, %d elements) | reader alone %.3f s, ratio reader/model %.2f"
                " | reader with its finishing steps %.3f s, ratio %.2f\n",
                what, modelSeconds, nodes, elements, readerSeconds, readerSeconds / modelSeconds, finishedSeconds,
                finishedSeconds / modelSeconds);
    if (!ok)
        std::printf("    model load failed: %s\n", qPrintable(error.left(200)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTemporaryDir tmp;
    // The reader writes its recognised-cards log into the current folder.
    const QString startDir = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    if (!args.isEmpty()) {
        for (const QString& path : args)
            printJson(path, measure(QDir(startDir).absoluteFilePath(path), 3));
        return 0;
    }

    const QString plain = tmp.path() + "/plate.bdf";
    const QString packed = tmp.path() + "/plate.bdf.qz";
    {
        const QByteArray deck = generatedDeck(501, 402);
        QByteArray container(64, '\0');
        const QByteArray block = qCompress(deck);
        char len[4];
        qToLittleEndian<qint32>(block.size(), len);
        container.append(len, 4);
        container.append(block);
        if (!writeFile(plain, deck) || !writeFile(packed, container)) {
            std::printf("cannot write the generated decks in %s\n", qPrintable(tmp.path()));
            return 1;
        }
    }
    printRatio("generated plate (plain)", measure(plain, 5));
    printRatio("generated plate (.qz)", measure(packed, 5));
    printModelRatio("generated plate (plain)", plain, 3);
    printModelRatio("generated plate (.qz)", packed, 3);
    {
        // Model load time against the read of the same deck: a step that is
        // quadratic in the property groups shows as a low ratio.
        // Four times the groups take about four times as long when the
        // load is linear.
        for (int count : {8795, 4 * 8795}) {
            const QString groups = tmp.path() + "/groups.bdf";
            const QByteArray label = QByteArray("generated ") + QByteArray::number(count) + " property groups";
            if (writeFile(groups, generatedPropertyDeck(count)))
                printModelRatio(label.constData(), groups, 3);
        }
    }

    // The real deck last: the heap that its small reads leave behind makes
    // the allocator give memory back and fault it in again on every large
    // read after it, which would measure the allocator, not the reader.
    const QString real = largestRealDeck();
    if (real.isEmpty()) {
        std::printf("shared test data not found (set KYLN_TESTDATA): real deck skipped\n");
    } else {
        printRatio(qPrintable(QFileInfo(real).fileName()), measure(real, 5));
        printModelRatio(qPrintable(QFileInfo(real).fileName()), real, 5);
    }
    return 0;
}
