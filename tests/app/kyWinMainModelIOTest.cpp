// The model import and export actions of the main window on generated
// projects, driven with queued answers: the merges and exports against
// golden files, the names they derive (an input is never written over), and
// files that do not read changing nothing.
//
// KYLN_UPDATE_GOLDEN=1 rewrites the golden files in tests/app/data/modelio.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyModelExchange.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyPromptService.h"
#include "fem/kyBdfModel.h"
#include "gaps/kyCfemModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kybatchtest;

namespace {

struct ModelWindow : GeneratedWindow {
    ModelWindow(const QString& tag, const QStringList& args)
        : GeneratedWindow(tag, args)
    {
        unattendedPrompts().clearTranscript();
    }
    // Every prompt seen by the last run, the file choosers left out.
    QString said() const
    {
        static const QStringList choosers{"Load Grid:", "Load points:", "Open file list for gravity load :",
                                          "Export net...:", "Export contact zone...:", "Save file with ids:",
                                          "Open bdf file:"};
        QStringList out;
        for (const QString& line : unattendedPrompts().transcript())
            if (std::none_of(choosers.begin(), choosers.end(), [&](const QString& c) { return line.startsWith(c); }))
                out << line;
        return out.join('\n');
    }
    // Runs a slot with the answers queued; true when it took them all.
    template <typename Slot>
    bool run(Slot slot, const QVariantList& answers)
    {
        unattendedPrompts().clearTranscript();
        for (const QVariant& a : answers)
            unattendedPrompts().queueAnswer(a);
        (window->*slot)();
        const bool all = unattendedPrompts().pendingAnswers() == 0;
        unattendedPrompts().clearAnswers();
        return all;
    }
};

// The file's bytes from `from` on equal the golden file: the same lines and
// tokens, numbers within a relative 1e-5 (the contact forces come from a
// solve).
void expectGolden(const QString& name, const QString& actualFile, int from = 0)
{
    const QString golden = kytest::sourceDir() + QStringLiteral("/tests/app/data/modelio/") + name;
    const QByteArray actual = readFile(actualFile).mid(from);
    if (qEnvironmentVariableIsSet("KYLN_UPDATE_GOLDEN")) {
        writeFile(golden, actual);
        return;
    }
    const QByteArray expected = readFile(golden);
    ASSERT_FALSE(expected.isEmpty()) << name.toStdString();
    if (actual == expected)
        return;
    const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
    ASSERT_EQ(a.size(), e.size()) << actualFile.toStdString() << " differs from " << name.toStdString();
    for (int i = 0; i < a.size(); ++i) {
        const QList<QByteArray> x = a.at(i).simplified().split(' '), y = e.at(i).simplified().split(' ');
        bool same = x.size() == y.size();
        for (int k = 0; same && k < x.size(); ++k) {
            bool okX = false, okY = false;
            const double u = x.at(k).toDouble(&okX), v = y.at(k).toDouble(&okY);
            same = x.at(k) == y.at(k)
                   || (okX && okY && std::fabs(u - v) <= 1e-5 * std::max(std::fabs(u), std::fabs(v)) + 1e-9);
        }
        EXPECT_TRUE(same) << name.toStdString() << " line " << i + 1 << ": " << a.at(i).toStdString() << " | "
                          << e.at(i).toStdString();
    }
}

} // namespace

// Both merges of the generated plate model, chosen in a folder with dots and
// blanks under an upper-case suffix: the outputs equal the golden files, the
// input stays as it was and its model becomes the external-solver model.
TEST(WinMainModelIO, MergesMatchGoldenFiles)
{
    ModelWindow w(QStringLiteral("modelio-merge"), {QStringLiteral("--grid=3x3"), QStringLiteral("--cfem")});
    ASSERT_TRUE(w.scene());
    const QString folder = w.dir + QStringLiteral("/in.v2 dir");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString input = folder + QStringLiteral("/plate model.BDF");
    ASSERT_TRUE(QFile::copy(w.dir + QStringLiteral("/cfem/plates.bdf"), input));
    ASSERT_TRUE(QFile::copy(w.dir + QStringLiteral("/cfem/MPC_plates.bdf"), folder + QStringLiteral("/MPC_plates.bdf")));
    const QByteArray before = readFile(input);

    // The outputs begin with the input's lines up to the stop card (their
    // own test has them); the golden files hold what follows.
    const QByteArray upToMpcAdd = kyModelExchange::copiedBulkData(before, kyModelExchange::ContactConstraints);
    const QByteArray upToEnd = kyModelExchange::copiedBulkData(before, kyModelExchange::ContactForces);
    ASSERT_TRUE(upToEnd.contains("CQUAD4"));

    ASSERT_TRUE(w.run(&kyWinMain::onActionContactBDF, {input}));
    const QString contact = folder + QStringLiteral("/plate model_contact.bdf");
    // The box names the file written.
    EXPECT_EQ(w.said(), QStringLiteral("merge BDF: MPC for contact nodes are added to BDF file\n") + shownPath(contact));
    EXPECT_TRUE(readFile(contact).startsWith(upToMpcAdd));
    expectGolden(QStringLiteral("merge_contact.bdf"), contact, upToMpcAdd.size());
    ASSERT_TRUE(w.scene()->cfemModel && w.scene()->cfemModel->bdfModel);
    EXPECT_GT(w.scene()->cfemModel->bdfModel->nodes.size(), 0);
    EXPECT_EQ(w.window->bdfFolder, folder);

    ASSERT_TRUE(w.run(&kyWinMain::onActionContactForces, {input}));
    const QString force = folder + QStringLiteral("/plate model_contForce.bdf");
    EXPECT_EQ(w.said(), QStringLiteral("merge BDF: Forces for contact nodes are added to BDF file\n") + shownPath(force));
    EXPECT_TRUE(readFile(force).startsWith(upToEnd));
    expectGolden(QStringLiteral("merge_contForce.bdf"), force, upToEnd.size());
    EXPECT_EQ(readFile(input), before);
}

// A file that does not read as a model is refused: one box names it and
// says why, nothing is written (neither merge's output), the external-solver
// model and the input stay as they were.
TEST(WinMainModelIO, MergeOfAFileThatIsNoModelWritesNothing)
{
    ModelWindow w(QStringLiteral("modelio-nas"), {QStringLiteral("--grid=3x3")});
    ASSERT_TRUE(w.scene());
    delete w.scene()->cfemModel;
    w.scene()->cfemModel = nullptr;
    const struct {
        const char* file;
        QByteArray text;
    } inputs[] = {
        {"model.nas", "GRID    1               0.      0.      0.\nMPCADD  3       1\n"
                      "GRID    2               1.      0.      0.\nENDDATA\n"},
        {"junk.bdf", "GRID    abc\n"},
    };
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.file);
        const QString input = w.dir + QLatin1Char('/') + QLatin1String(in.file);
        writeFile(input, in.text);
        const QString base = input.left(input.lastIndexOf(QLatin1Char('.')));
        // The refusal is titled by the action refused.
        const struct {
            void (kyWinMain::*slot)();
            QString title;
        } merges[] = {{&kyWinMain::onActionContactBDF, QStringLiteral("Add contact MPC to bdf file: ")},
                      {&kyWinMain::onActionContactForces, QStringLiteral("Add contact forces to bdf file: ")}};
        for (const auto& merge : merges) {
            ASSERT_TRUE(w.run(merge.slot, {input}));
            EXPECT_TRUE(w.said().startsWith(merge.title + QLatin1String(in.file)
                                            + QStringLiteral(" cannot be read as a bulk-data model; nothing was "
                                                             "written.\n")))
                << qPrintable(w.said());
            // One box: no second one of the merge, none of the reader's own.
            EXPECT_EQ(w.said().count(merge.title), 1) << qPrintable(w.said());
            EXPECT_FALSE(w.said().contains(QStringLiteral("merge BDF"))) << qPrintable(w.said());
            EXPECT_FALSE(w.said().contains(QStringLiteral("Read bdf file"))) << qPrintable(w.said());
            EXPECT_FALSE(QFileInfo::exists(base + "_contact.bdf"));
            EXPECT_FALSE(QFileInfo::exists(base + "_contForce.bdf"));
            EXPECT_EQ(w.scene()->cfemModel, nullptr);
            EXPECT_EQ(readFile(input), in.text);
        }
    }
    // The reader's reason follows the file: for the junk line, its line.
    ASSERT_TRUE(w.run(&kyWinMain::onActionContactBDF, {w.dir + QStringLiteral("/junk.bdf")}));
    EXPECT_TRUE(w.said().contains(QStringLiteral("line 1"))) << qPrintable(w.said());
}

// An output name that is an input (a link to the chosen file, or one of the
// model's include files) is refused; so is an input that cannot be read and
// an output that cannot be written. Each says which file, and no file changes.
TEST(WinMainModelIO, MergeRefusals)
{
    ModelWindow w(QStringLiteral("modelio-refuse"), {QStringLiteral("--grid=3x3"), QStringLiteral("--cfem")});
    ASSERT_TRUE(w.scene());
    const QByteArray plate = readFile(w.dir + QStringLiteral("/cfem/plates.bdf"));
    // The plate model's own include file, beside the copies (they read as a
    // model).
    ASSERT_TRUE(QFile::copy(w.dir + QStringLiteral("/cfem/MPC_plates.bdf"), w.dir + QStringLiteral("/MPC_plates.bdf")));

    // The include file carries the output's name.
    const QString main = w.dir + QStringLiteral("/m.bdf");
    const QString include = w.dir + QStringLiteral("/m_contact.bdf");
    writeFile(main, "INCLUDE 'm_contact.bdf'\n");
    writeFile(include, plate);
    ASSERT_TRUE(w.run(&kyWinMain::onActionContactBDF, {main}));
    EXPECT_TRUE(w.said().contains("Add contact MPC to bdf file: The output " + QFileInfo(include).fileName() + " would replace"))
        << qPrintable(w.said());
    EXPECT_EQ(readFile(include), plate);

    // The output's name is a link to the input.
    const QString linked = w.dir + QStringLiteral("/l.bdf");
    writeFile(linked, plate);
    ASSERT_TRUE(QFile::link(linked, w.dir + QStringLiteral("/l_contForce.bdf")));
    ASSERT_TRUE(w.run(&kyWinMain::onActionContactForces, {linked}));
    EXPECT_TRUE(w.said().contains("would replace its input")) << qPrintable(w.said());
    EXPECT_EQ(readFile(linked), plate);

    // A missing input; an output that is a folder.
    const QString missing = w.dir + QStringLiteral("/none.bdf");
    ASSERT_TRUE(w.run(&kyWinMain::onActionContactBDF, {missing}));
    EXPECT_TRUE(w.said().startsWith("Add contact MPC to bdf file: none.bdf cannot be read as a bulk-data model; nothing was written.\n"
                                    "Cannot open the file none.bdf"))
        << qPrintable(w.said());
    EXPECT_FALSE(QFileInfo::exists(w.dir + QStringLiteral("/none_contact.bdf")));
    const QString blocked = w.dir + QStringLiteral("/b.bdf");
    writeFile(blocked, plate);
    ASSERT_TRUE(QDir().mkpath(w.dir + QStringLiteral("/b_contact.bdf")));
    ASSERT_TRUE(w.run(&kyWinMain::onActionContactBDF, {blocked}));
    EXPECT_TRUE(w.said().contains("Add contact MPC to bdf file: Cannot write the file b_contact.bdf")) << qPrintable(w.said());
    EXPECT_FALSE(w.said().contains("are added to BDF file"));
    EXPECT_TRUE(QFileInfo(w.dir + QStringLiteral("/b_contact.bdf")).isDir());
}

// The contact zone goes to the ".jac" file and the set identifiers to the
// ".ntc" file beside it; the net export writes one file per part under the
// chosen stem, in a dotted folder, and moves the project folder there.
TEST(WinMainModelIO, ContactZoneAndNetExports)
{
    ModelWindow w(QStringLiteral("modelio-export"), {QStringLiteral("--grid=3x3")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.run(&kyWinMain::onActionExportContact, {w.dir + QStringLiteral("/zone")}));
    EXPECT_EQ(w.said(), QString());
    expectGolden(QStringLiteral("zone.jac"), w.dir + QStringLiteral("/zone.jac"));
    expectGolden(QStringLiteral("zone.ntc"), w.dir + QStringLiteral("/zone.ntc"));
    ASSERT_TRUE(w.run(&kyWinMain::onActionExportContact, {w.dir + QStringLiteral("/upper.JAC")}));
    EXPECT_EQ(readFile(w.dir + QStringLiteral("/upper.JAC")), readFile(w.dir + QStringLiteral("/zone.jac")));
    EXPECT_TRUE(QFileInfo::exists(w.dir + QStringLiteral("/upper.ntc")));
    EXPECT_FALSE(QFileInfo::exists(w.dir + QStringLiteral("/upper.JAC.jac")));
    // Nothing is left of the scratch folder.
    EXPECT_TRUE(QDir(w.dir).entryList({QStringLiteral(".kyexport*")}, QDir::AllEntries | QDir::Hidden).isEmpty());

    // A companion that cannot be written: neither file is written.
    ASSERT_TRUE(QDir().mkpath(w.dir + QStringLiteral("/stuck.ntc")));
    ASSERT_TRUE(w.run(&kyWinMain::onActionExportContact, {w.dir + QStringLiteral("/stuck.jac")}));
    EXPECT_TRUE(w.said().contains(QStringLiteral("Cannot write the file stuck.ntc"))) << qPrintable(w.said());
    EXPECT_FALSE(QFileInfo::exists(w.dir + QStringLiteral("/stuck.jac")));

    const QString folder = w.dir + QStringLiteral("/nets.v2");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(w.run(&kyWinMain::onActionExportNet, {folder + QStringLiteral("/wing")}));
    EXPECT_EQ(w.window->projectFolder, folder);
    const QStringList nets = QDir(folder).entryList({QStringLiteral("*.net")}, QDir::Files, QDir::Name);
    ASSERT_EQ(nets.size(), w.scene()->project.partCount) << qPrintable(nets.join(' '));
    for (const QString& n : nets)
        EXPECT_TRUE(n.startsWith(QStringLiteral("wing_"))) << qPrintable(n);
    ASSERT_TRUE(w.run(&kyWinMain::onActionExportNet, {folder + QStringLiteral("/tail.NET")}));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("tail_*.net")}, QDir::Files).size(), nets.size());
}

// Three plates: each hole's sub-area gives the pairs of layers 0-1 and 1-2,
// written as "a b b c " with no line break.
TEST(WinMainModelIO, HoleIdsOfThreeLayers)
{
    ModelWindow w(QStringLiteral("modelio-holes"), {QStringLiteral("--grid=3x3"), QStringLiteral("--plates=3")});
    ASSERT_TRUE(w.scene());
    const QString path = w.dir + QStringLiteral("/ids file.txt");
    ASSERT_TRUE(w.run(&kyWinMain::onActionExportHoleInd, {path}));
    const QByteArray text = readFile(path);
    EXPECT_FALSE(text.contains('\n') || text.contains('\r'));
    EXPECT_TRUE(text.endsWith(' '));
    const QList<QByteArray> ids = text.trimmed().split(' ');
    ASSERT_EQ(ids.size() % 4, 0);
    for (int i = 0; i + 3 < ids.size(); i += 4)
        EXPECT_EQ(ids.at(i + 1), ids.at(i + 2)) << "the middle layer ends one pair and starts the next";
    expectGolden(QStringLiteral("holes.txt"), path);
}

// A grid that does not read keeps the grid shown and the project's reference;
// a grid that reads replaces both.
TEST(WinMainModelIO, CoordinateGridReplacedOnlyWhenRead)
{
    ModelWindow w(QStringLiteral("modelio-grid"), {QStringLiteral("--grid=3x3")});
    ASSERT_TRUE(w.scene());
    const QString good = w.dir + QStringLiteral("/grid.dat");
    writeFile(good, "NumLines 2\nA 0 0 0\nA 1 0 0\nB 0 1 0\nB 1 1 0\n");
    ASSERT_TRUE(w.run(&kyWinMain::onActionLoadGrid, {good}));
    EXPECT_EQ(w.said(), QString());
    EXPECT_EQ(w.scene()->gridNames, (QStringList{"A", "B"}));
    EXPECT_EQ(w.scene()->project.coordinateGridFile, good);

    for (const QByteArray& bad : {QByteArray("NumLines 3\nA 0 0 0\nA 1 0 0\n"), QByteArray("NumLines 1\nA 0 x 0\n")}) {
        const QString path = w.dir + QStringLiteral("/bad grid.dat");
        writeFile(path, bad);
        ASSERT_TRUE(w.run(&kyWinMain::onActionLoadGrid, {path}));
        EXPECT_TRUE(w.said().contains("Can't load coordinate grid: Error while reading bad grid.dat\r\nbad grid.dat"))
            << qPrintable(w.said());
        EXPECT_EQ(w.scene()->gridNames, (QStringList{"A", "B"}));
        ASSERT_EQ(w.scene()->gridLines.size(), 2);
        EXPECT_EQ(w.scene()->gridLines.at(1).shapes.size(), 1);
        EXPECT_EQ(w.scene()->project.coordinateGridFile, good);
    }
}

// Points are matched to the coupled model and their projections written to
// the data folder; a file that does not read leaves the points as they were.
TEST(WinMainModelIO, MeasurementPoints)
{
    ModelWindow w(QStringLiteral("modelio-points"), {QStringLiteral("--grid=3x3"), QStringLiteral("--cfem")});
    ASSERT_TRUE(w.scene());
    kyCfemModel* model = w.scene()->cfemModel;
    ASSERT_TRUE(model && model->bdfModel);
    const QString projections = w.window->dataPath() + QStringLiteral("/projections.dat");
    QFile::remove(projections);

    const QString path = w.dir + QStringLiteral("/p.xyz");
    // P7 lies far off the plate; the two-field line ends the points.
    writeFile(path, "P7 1000 2000 3000\n1.5 2 0 4 5\n1 2\nP8 0 0 0\n");
    ASSERT_TRUE(w.run(&kyWinMain::onActionLoadPoints, {path}));
    EXPECT_EQ(model->points, (QVector<kyV3d>{kyV3d(1000, 2000, 3000), kyV3d(1.5f, 2, 0)}));
    EXPECT_EQ(model->pointNames, (QVector<QString>{"P7", ""}));
    EXPECT_TRUE(w.said().contains("Read CFEM: Point P7 cannot be projected")) << qPrintable(w.said());
    EXPECT_TRUE(QFileInfo::exists(projections));

    const QByteArray written = readFile(projections);
    writeFile(path, "P1 0 0 0\nP2 1 zero 0\n");
    ASSERT_TRUE(w.run(&kyWinMain::onActionLoadPoints, {path}));
    EXPECT_TRUE(w.said().contains("Read points: Cannot read the points: " + QFileInfo(path).fileName() + ": record 2"))
        << qPrintable(w.said());
    EXPECT_EQ(model->points.size(), 2);
    EXPECT_EQ(model->pointNames, (QVector<QString>{"P7", ""}));
    EXPECT_EQ(readFile(projections), written);
}

// The gravity list sets the current stage's load; a list that does not read
// leaves the stage as it was.
TEST(WinMainModelIO, GravityLoadOfTheStage)
{
    ModelWindow w(QStringLiteral("modelio-gravity"), {QStringLiteral("--grid=3x3")});
    ASSERT_TRUE(w.scene());
    kyStage* stage = w.scene()->currentStagePtr();
    ASSERT_TRUE(stage);
    const QString bad = w.dir + QStringLiteral("/bad list.dat");
    writeFile(bad, "Value 0\n");
    const QString fileBefore = stage->gravityLoadFile();
    const kyV3d gravityBefore = stage->gravity;
    ASSERT_TRUE(w.run(&kyWinMain::onActionGravityLoad, {bad}));
    EXPECT_TRUE(w.said().contains("Read gravityfile: Error: gravity couldn't be uploaded")) << qPrintable(w.said());
    EXPECT_EQ(stage->gravityLoadFile(), fileBefore);
    EXPECT_EQ(stage->gravity, gravityBefore);

    const QString list = w.dir + QStringLiteral("/proj_gravity.dat");
    ASSERT_TRUE(w.run(&kyWinMain::onActionGravityLoad, {list}));
    EXPECT_EQ(w.said(), QString());
    EXPECT_EQ(stage->gravityLoadFile(), list);
    EXPECT_EQ(stage->gravity, kyV3d(0.0f, 0.0f, -9.81f));

    // Its "GravityMatrix" lines written "key = value", as its other lines
    // are: read as well.
    const QString spaced = w.dir + QStringLiteral("/spaced.dat");
    writeFile(spaced, readFile(list).replace("GravityMatrix =", "GravityMatrix = "));
    ASSERT_TRUE(w.run(&kyWinMain::onActionGravityLoad, {spaced}));
    EXPECT_EQ(w.said(), QString());
    EXPECT_EQ(stage->gravityLoadFile(), spaced);
    EXPECT_EQ(stage->gravity, kyV3d(0.0f, 0.0f, -9.81f));

    // A list that names a file that is not there: the box names the list,
    // the line and the file.
    const QString missing = w.dir + QStringLiteral("/missing.dat");
    writeFile(missing, readFile(spaced).replace("GravMatrPlate1_0.bnr", "GravMatrPlate9_0.bnr"));
    ASSERT_TRUE(w.run(&kyWinMain::onActionGravityLoad, {missing}));
    EXPECT_TRUE(w.said().contains(QStringLiteral("Read gravityfile: Error: gravity couldn't be uploaded\r\nThe "
                                                 "gravity-load list missing.dat cannot be used: line 4 "
                                                 "\"GravityMatrix = GravMatrPlate9_0.bnr\", a gravity matrix of net "
                                                 "0: Cannot open the file GravMatrPlate9_0.bnr: ")))
        << qPrintable(w.said());
    pictureLastBox(w.window, QStringLiteral("Read gravityfile"), QStringLiteral("gravityListMissingFile"),
                   QMessageBox::Warning);
    EXPECT_EQ(stage->gravityLoadFile(), spaced);
    EXPECT_EQ(stage->gravity, kyV3d(0.0f, 0.0f, -9.81f));

    // The file is there but names a part the model does not have: one box,
    // which names the part.
    ASSERT_TRUE(QFile::copy(w.dir + QStringLiteral("/GravMatrPlate1_0.bnr"),
                            w.dir + QStringLiteral("/GravMatrPlate9_0.bnr")));
    ASSERT_TRUE(w.run(&kyWinMain::onActionGravityLoad, {missing}));
    const QString said = w.said();
    EXPECT_FALSE(said.contains(QStringLiteral("Problems with gravity matrices"))) << qPrintable(said);
    EXPECT_EQ(said.count(QStringLiteral("Error: gravity couldn't be uploaded")), 1) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("line 4 \"GravityMatrix = GravMatrPlate9_0.bnr\", a gravity matrix of "
                                             "net 0: the gravity matrix GravMatrPlate9_0.bnr: no part named Plate9 "
                                             "in the model")))
        << qPrintable(said);
    EXPECT_EQ(stage->gravityLoadFile(), spaced);
    EXPECT_EQ(stage->gravity, kyV3d(0.0f, 0.0f, -9.81f));
}

// Without a project every action returns at once and asks nothing; a
// cancelled chooser ends the action with nothing written.
TEST(WinMainModelIO, NoProjectOrCancelledDoesNothing)
{
    ModelWindow w(QStringLiteral("modelio-none"), {QStringLiteral("--grid=3x3")});
    ASSERT_TRUE(w.scene());
    const auto before = folderState(w.dir);
    using Slot = void (kyWinMain::*)();
    const Slot actions[] = {&kyWinMain::onActionLoadGrid,      &kyWinMain::onActionLoadPoints,
                          &kyWinMain::onActionGravityLoad,   &kyWinMain::onActionExportNet,
                          &kyWinMain::onActionExportContact, &kyWinMain::onActionExportHoleInd,
                          &kyWinMain::onActionContactBDF,    &kyWinMain::onActionContactForces};
    for (Slot s : actions)
        EXPECT_TRUE(w.run(s, {QVariant()}));
    EXPECT_EQ(folderState(w.dir), before);
    EXPECT_EQ(w.window->chooseExcludedPartDlg(), -1) << "two parts: no question";

    unattendedPrompts().queueAnswer(int(kyPromptService::Close));
    w.window->onActionCloseProject();
    ASSERT_FALSE(w.scene());
    for (Slot s : actions) {
        EXPECT_FALSE(w.run(s, {w.dir + QStringLiteral("/x.bdf")}));
        EXPECT_EQ(w.said(), QString());
    }
}
