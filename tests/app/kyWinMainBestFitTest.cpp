// The best-fit actions of the main window, driven without menus: the names
// the import derives, the fill from the project's "BestFit" folder through to
// the gap file, the reset from that gap file, and a pattern that fails.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace kybatchtest;

namespace {

struct OpenWindow : GeneratedWindow {
    using GeneratedWindow::GeneratedWindow;
};

QByteArray num(float v)
{
    return QByteArray::number(double(v), 'g', 9);
}

// The "BestFit" folder of an opened project: a pattern of four best-fit
// points at the corner nodes of part 0 and one additional point in the
// middle, its left template and the two exports, which measure every pivot
// point 0.2 above its joined point along z.
void writeBestFitFolder(const OpenWindow& w)
{
    const QString folder = w.dir + QStringLiteral("/BestFit");
    ASSERT_TRUE(QDir().mkpath(folder));
    const int nx = w.gen->nx(), ny = w.gen->ny();
    const int corners[4] = {0, nx - 1, nx * ny - 1, nx * (ny - 1)};
    QByteArray rows, templ = "part_ID = 0\r\npivotPartNodes = 4\r\n n x y z nx ny nz name\r\n", cwb, owb,
                     joined = "part_ID = 1\r\njoinedPartNodes = 4\r\n n x y z name\r\n";
    kyV3d middle;
    for (int k = 0; k < 4; ++k) {
        const kyV3d p =
            w.scene()->complexNodes.at(w.scene()->complexNodeIndex(0, w.gen->nodeId(0, corners[k]))).position;
        middle = middle + p * 0.25f;
        const QByteArray name = "P" + QByteArray::number(k + 1);
        rows += QByteArray::number(k + 1) + " " + num(p.x) + " " + num(p.y) + " " + num(p.z) + " " + name + "\r\n";
        templ += QByteArray::number(k + 1) + " 0 0 0 0 0 1 " + name + "\r\n";
        joined += QByteArray::number(k + 5) + " 0 0 0 " + name + "\r\n";
        // The export of P1 follows that of P10, which must not answer for it.
        cwb += "\"" + name + "0\",a,b,c,d,e,9,9,9,f,g,h,1,0,0,i,j\r\n";
        cwb += "\"" + name + "\",a,b,c,d,e," + num(p.x) + "," + num(p.y) + "," + num(p.z + 0.2f)
               + ",f,g,h,0,0,1,i,j\r\n";
        owb += name + "," + num(p.x) + "," + num(p.y) + "," + num(p.z) + "\r\n";
    }
    const QByteArray pattern = "part_ID = 0\r\nnumBestFitNodes = 4\r\n n x y z name\r\n" + rows
                               + "numAddNodes = 1\r\n n x y z name\r\n5 " + num(middle.x) + " " + num(middle.y) + " "
                               + num(middle.z) + " M\r\nQuadranglesBF = 1\r\n1 2 3 4\r\nQuadranglesAdd = 1\r\n1 2 3 4\r\n";
    writeFile(folder + QStringLiteral("/m1.bfp"), pattern);
    writeFile(folder + QStringLiteral("/m1_left.bfm"), templ + joined);
    writeFile(folder + QStringLiteral("/bfLeftRight.cwb"), cwb);
    writeFile(folder + QStringLiteral("/bfLeftRight.owb"), owb);
}

} // namespace

TEST(WinMainBestFit, NamesOfTheImport)
{
    struct Case {
        const char *project, *chosen, *output, *pattern;
    };
    const Case cases[] = {
        {"D:/p/wing.kvr", "D:/p/BestFit/m1_left.bfm", "D:/p/wing_upper_left.bfm", "D:/p/BestFit/m1.bfp"},
        {"/p/wing.KVR", "/p/BestFit/m1_lower_right.bfm", "/p/wing_lower_right.bfm", "/p/BestFit/m1_lower.bfp"},
        {"/p/a.kvr.v2.kvr", "/p/x_left", "/p/a.kvr.v2_upper_left.bfm", "/p/x.bfp"},
        {"/p/wing", "/p_q/BestFit/m1.bfm", "/p/wing_upper_right.bfm", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kyWinMain::bestFitOutputName(c.project, c.chosen), QString(c.output)) << c.project;
        EXPECT_EQ(kyWinMain::bestFitPatternOfTemplate(c.chosen), QString(c.pattern)) << c.chosen;
    }
}

// The fill reads the pattern beside the chosen template, imports the two
// exports into the project's measurement file and fits; the reset then
// reads the gap values of that fit's gap file and sets the initial gaps.
TEST(WinMainBestFit, FillThenResetFromTheGapFile)
{
    OpenWindow w(QStringLiteral("win-bf-fill"), {QStringLiteral("--grid=4x3")});
    ASSERT_TRUE(w.scene());
    writeBestFitFolder(w);
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/BestFit/m1_left.bfm"));
    w.window->onActionFillBestFitData();
    const QString output = QStringLiteral("proj_upper_left.bfm");
    QStringList t = unattendedPrompts().transcript();
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t.last(), QStringLiteral("Import Best Fit measurements: Best Fit Data are saved in file: ") + output)
        << t.join("|").toStdString();
    // The gap file of the fit is named where the user looks.
    EXPECT_EQ(w.window->statusBar()->currentMessage(), QStringLiteral("Best Fit gap written to proj_upper_left.bfg"));
    kyNetScene* scene = w.scene();
    EXPECT_TRUE(scene->bestFitPatternLoaded);
    ASSERT_EQ(scene->bestFitPoints.size(), 5);
    for (const kyBestFitPoint& p : scene->bestFitPoints)
        EXPECT_NEAR(p.gap, 0.2f, 1e-5f) << p.name.toStdString();
    const QString gapFile = w.dir + QStringLiteral("/proj_upper_left.bfg");
    ASSERT_TRUE(QFile::exists(gapFile));

    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(gapFile);
    w.window->onActionResetGapWithBestFitData();
    t = unattendedPrompts().transcript();
    EXPECT_EQ(t.size(), 1) << t.join("|").toStdString(); // the file dialog only
    EXPECT_FALSE(scene->bestFitPatternLoaded);
    EXPECT_TRUE(w.window->getHorToolBar()->action(kyToolBar::SaveInitGapToTxt)->isEnabled());
    int reset = 0;
    for (const kySubArea& s : scene->subAreas)
        for (const kyLayerGap& g : s.gaps)
            if (std::fabs(g.initialGap + 0.2f) < 1e-5f && g.gap == -1.0f)
                ++reset;
    EXPECT_EQ(reset, w.gen->nx() * w.gen->ny());
    // The status bar says how many pairs and which files the reset wrote.
    const QString done = w.window->statusBar()->currentMessage();
    EXPECT_EQ(done, QStringLiteral("Initial gap of %1 layer pairs reset from proj_upper_left.bfg; written: 2 files in "
                                   "BestFit/")
                        .arg(reset))
        << qPrintable(done);

    // Without the "BestFit" folder the gap is reset all the same; the box
    // says that its files were not written, and why.
    ASSERT_TRUE(QDir(w.dir).rename(QStringLiteral("BestFit"), QStringLiteral("elsewhere")));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(gapFile);
    w.window->onActionResetGapWithBestFitData();
    t = unattendedPrompts().transcript();
    ASSERT_EQ(t.size(), 2) << t.join("|").toStdString();
    EXPECT_EQ(t.at(1), QStringLiteral("Reset Init gap with Best Fit gap: Initial gap of %1 layer pairs reset from "
                                      "proj_upper_left.bfg.\nThe initial-gap files were not written: the folder "
                                      "BestFit/ does not exist.")
                           .arg(reset));
    w.pictureBox(QStringLiteral("Reset Init gap with Best Fit gap"), QStringLiteral("boxBestFitResetWithoutFolder"));
    ASSERT_TRUE(QDir(w.dir).rename(QStringLiteral("elsewhere"), QStringLiteral("BestFit")));

    // The reset of a file that cannot be read names it and says why; a
    // named pipe in its place is refused at once.
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/none.bfg"));
    w.window->onActionResetGapWithBestFitData();
    t = unattendedPrompts().transcript();
    ASSERT_EQ(t.size(), 2);
    // (The system's reason is in the machine's language.)
    EXPECT_EQ(t.at(1), QStringLiteral("Reset Init gap with Best Fit gap: Can't open file :none.bfg\n\nCannot open the file "
                                      "%1: %2")
                           .arg(QStringLiteral("none.bfg"), QString::fromLocal8Bit(std::strerror(ENOENT))));
    const QString pipe = w.dir + QStringLiteral("/pipe.bfg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(pipe);
    w.window->onActionResetGapWithBestFitData();
    t = unattendedPrompts().transcript();
    ASSERT_EQ(t.size(), 2);
    EXPECT_TRUE(t.at(1).contains(QStringLiteral("The file pipe.bfg is not a regular file"))) << t.at(1).toStdString();

    // Load Best Fit pattern with those measurements fits again and says
    // which gap file it wrote, in the status bar alone.
    w.window->statusBar()->clearMessage();
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/BestFit/m1.bfp"));
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/proj_upper_left.bfm"));
    w.window->onActionReadBestFitPattern();
    EXPECT_EQ(unattendedPrompts().transcript().size(), 2) << qPrintable(unattendedPrompts().transcript().join("|"));
    EXPECT_EQ(w.window->statusBar()->currentMessage(), QStringLiteral("Best Fit gap written to proj_upper_left.bfg"));
}

// The import asks for a measurement template under that name; a pattern
// or a template whose name gives no pattern is refused, naming it, before
// anything is read.
TEST(WinMainBestFit, ImportAsksForATemplateAndRefusesOtherFiles)
{
    OpenWindow w(QStringLiteral("win-bf-import"), {QStringLiteral("--grid=4x3")});
    ASSERT_TRUE(w.scene());
    writeBestFitFolder(w);
    writeFile(w.dir + QStringLiteral("/BestFit/plain.bfm"), "part_ID = 0\r\n");
    for (const char* chosen : {"m1.bfp", "plain.bfm"}) {
        SCOPED_TRACE(chosen);
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/BestFit/") + QLatin1String(chosen));
        w.window->onActionFillBestFitData();
        const QStringList t = unattendedPrompts().transcript();
        ASSERT_EQ(t.size(), 2) << t.join("|").toStdString();
        EXPECT_EQ(t.at(0),
                  QStringLiteral("Open Best Fit Measurement Template...: ") + w.dir + QStringLiteral("/BestFit"));
        EXPECT_EQ(t.at(1), QStringLiteral("Error reading file: BestFit/%1 is no Best Fit measurement template: the "
                                          "import reads a template PATTERN_left.bfm or PATTERN_right.bfm beside its "
                                          "pattern PATTERN.bfp.")
                               .arg(QLatin1String(chosen)));
        EXPECT_FALSE(w.scene()->bestFitPatternLoaded);
    }
}

// A pattern that breaks a rule is reported with its line and clears the
// best-fit data; measurements without records are refused.
TEST(WinMainBestFit, PatternAndMeasurementFailures)
{
    OpenWindow w(QStringLiteral("win-bf-pattern"), {QStringLiteral("--grid=4x3")});
    ASSERT_TRUE(w.scene());
    writeBestFitFolder(w);
    const QString folder = w.dir + QStringLiteral("/BestFit");
    writeFile(folder + QStringLiteral("/bad.bfp"), "numBestFitNodes = 4\r\n header\r\n1 0 0 0 a\r\n3 0 0 0 b\r\n");
    w.scene()->bestFitPatternLoaded = true;
    unattendedPrompts().queueAnswer(folder + QStringLiteral("/bad.bfp"));
    w.window->onActionReadBestFitPattern();
    QStringList t = unattendedPrompts().transcript();
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t.at(1), QStringLiteral("Load Best Fit pattern: Can't read Best Fit Pattern in file : bad.bfp   at line : 4\n"
                                      "Line 4 should hold point row 2: the row number 2, then x, y and z, then the "
                                      "point's name."));
    EXPECT_FALSE(w.scene()->bestFitPatternLoaded);

    writeFile(folder + QStringLiteral("/empty.bfm"), "part_ID = 0\r\n");
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(folder + QStringLiteral("/m1.bfp"));
    unattendedPrompts().queueAnswer(folder + QStringLiteral("/empty.bfm"));
    w.window->onActionReadBestFitPattern();
    t = unattendedPrompts().transcript();
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t.at(2), QStringLiteral("Load Best Fit pattern: Cannot read Best Fit Data"));
    EXPECT_TRUE(w.scene()->bestFitPoints.isEmpty());
}
