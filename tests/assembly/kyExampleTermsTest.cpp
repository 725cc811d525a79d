// The fixture terms of the generated example project: every text block of its
// library and installed-fixtures files and every term record of its stages
// file reads and is written back to the same bytes.

#include "kyTestEnv.h"

#include "assembly/kyFastenerTerm.h"
#include "common/kyRecordReader.h"
#include "assembly/kyTermFunctions.h"
#include "assembly/kyTextCursor.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString exampleFile(const char* name)
{
    return kytest::sourceDir() + "/examples/lapjoint/" + name;
}

// An empty result also stands for a missing file, which the tests take as the reason to skip.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ExampleTerms, TextBlocksOfLibraryAndInstalledFixtures)
{
    for (const char* name : {"fixlib.dat", "proj_fixinst.dat"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = readAll(exampleFile(name));
        if (bytes.isEmpty())
            GTEST_SKIP() << "the generated example project is not in this tree";
        kyTextCursor c(bytes.constData());
        ASSERT_TRUE(c.key("numFixtures"));
        const int n = c.integer();
        ASSERT_GT(n, 0);
        // The header with the count is not written back, so the comparison starts at the first
        // block.
        const int firstBlock = bytes.indexOf("type=");
        QByteArray written;
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        for (int i = 0; i < n; ++i) {
            // The kind is needed before the term object can be created. The cursor stays at the
            // block's start, and readText then reads the same block from there.
            const int kind = readTermKind(c.position());
            std::unique_ptr<kyThroughConnectionTerm> term(createTerm(kind));
            ASSERT_TRUE(term) << "block " << i;
            const char* rest = nullptr;
            ASSERT_TRUE(term->readText(c.position(), &rest)) << "block " << i;
            // Only this moves the cursor on to the next block; readText reports through rest where
            // it stopped.
            c.setPosition(rest);
            term->writeText(&out);
        }
        // The slice runs to the end of the file, so anything left after the last block fails the
        // comparison as well.
        EXPECT_EQ(written, bytes.mid(firstBlock));
    }
}

TEST(ExampleTerms, TermRecordsOfTheStagesFile)
{
    const QByteArray bytes = readAll(exampleFile("proj_stages.bin"));
    if (bytes.isEmpty())
        GTEST_SKIP() << "the generated example project is not in this tree";
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    kyRecordReader r(&in);
    const int stages = r.readInt32();
    ASSERT_EQ(stages, 2);
    int fasteners = 0;
    for (int s = 0; s < stages; ++s) {
        // Read only to get past it, like the part numbers, the string and the vector after the
        // terms: each stage must be consumed whole for the next to start at the right byte.
        r.readUInt8();
        const QString name = r.readString();
        EXPECT_EQ(name, QStringLiteral("Stage %1").arg(s + 1));
        const int terms = r.readCount(4);
        for (int t = 0; t < terms; ++t) {
            // The record reader and readTermRecord take turns on one buffer, so its position
            // before and after the call bounds the term's record.
            const qint64 start = in.pos();
            std::unique_ptr<kyThroughConnectionTerm> term(readTermRecord(&in));
            ASSERT_TRUE(term);
            const QByteArray record = bytes.mid(int(start), int(in.pos() - start));
            QByteArray again;
            QBuffer out(&again);
            out.open(QIODevice::WriteOnly);
            term->writeBinary(&out);
            EXPECT_EQ(again, record);
            EXPECT_NE(dynamic_cast<kyFastenerTerm*>(term.get()), nullptr);
            ++fasteners;
        }
        const int parts = r.readCount(4);
        for (int p = 0; p < parts; ++p)
            r.readInt32();
        r.readString();
        r.readV3d();
        // Stops here after a failed read, before the next stage is taken from a wrong position.
        ASSERT_TRUE(r.ok());
    }
    // The total over both stages.
    EXPECT_EQ(fasteners, 4);
    EXPECT_EQ(r.remaining(), 0);
}
