// The random gap generator dialog on a generated three-plate project: its
// start state, the links between its controls, a cloud written by Apply,
// Stop during a long run, the direct edits of the slot, the term count, a
// slot without points, and its picture.

#include "kyDialogTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "arrangement/kyGapBatchRun.h"
#include "arrangement/kyGapParamList.h"
#include "dialogs/kyWinDialogGenerateGap.h"
#include "gaps/kyCloudPairRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

struct GapDialogFixture {
    std::unique_ptr<kyNetScene> scene;
    std::unique_ptr<CurrentScene> current;
    QTemporaryDir data;

    explicit GapDialogFixture(const QString& tag)
    {
        scene = openGeneratedProject(tag, {QStringLiteral("--plates=3"), QStringLiteral("--grid=7x5")});
        if (scene)
            current = std::make_unique<CurrentScene>(scene.get());
        headlessServices().setDataPath(data.path());
    }
    ~GapDialogFixture() { kytest::resetDataPath(); }

    // Initial gaps of the slot records (upper, lower) of the current net.
    QVector<float> slotGaps(int upper, int lower) const
    {
        QVector<float> out;
        const kyCalcNet* net = scene->getCalcNetSet()->currentNet();
        for (int k = 0; k < net->subAreaCount(); ++k) {
            const kySubArea& s = scene->subAreas.at(net->subAreaIndex(k));
            const int r = s.layerIndexBetween(upper, lower);
            if (r >= 0)
                out.append(s.gaps.at(r).initialGap);
        }
        return out;
    }
};

} // namespace

TEST(RandomGapDialog, StartStateAndLinkedControls)
{
    GapDialogFixture f(QStringLiteral("gapdlg-start"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Random gap generator"));
    EXPECT_NE(d.qt_metacast("Ui_Form_TestFasteners_Gap"), nullptr);
    ASSERT_EQ(d.m_upPart->count(), 3);
    EXPECT_EQ(d.m_upPart->currentIndex(), 0);
    const QVector<int> adjacent = f.scene->adjacentParts(0);
    ASSERT_FALSE(adjacent.isEmpty());
    EXPECT_EQ(d.m_lowPart->count(), adjacent.size());
    EXPECT_EQ(d.m_lowPart->currentText(), f.scene->getPartName(adjacent.first()));
    EXPECT_EQ(d.settings().lowerPart, adjacent.first());
    // Every slot without a control of its own answers by name.
    for (const char* slot : {"onGenerateWithDiffParameters()", "onVerifyWithDiffParameters()",
                             "onModulateWithDiffAlpha()", "onGenerateComplexGap()"})
        EXPECT_GE(d.metaObject()->indexOfSlot(slot), 0) << slot;

    // Cloud off: 1 test, disabled; on again: the earlier 200.
    EXPECT_EQ(d.m_spinNumTestsGap->value(), 200);
    d.m_chkCloudGaps->setChecked(false);
    EXPECT_EQ(d.m_spinNumTestsGap->value(), 1);
    EXPECT_FALSE(d.m_spinNumTestsGap->isEnabled());
    EXPECT_EQ(d.settings().tests, 1);
    d.m_chkCloudGaps->setChecked(true);
    EXPECT_EQ(d.m_spinNumTestsGap->value(), 200);
    EXPECT_TRUE(d.m_spinNumTestsGap->isEnabled());

    // Isotropic: beta follows alpha; unchecked, beta and the shear angles
    // are enabled and keep their values.
    EXPECT_FALSE(d.m_spinBetta->isEnabled());
    d.m_spinAlpha->setValue(0.0125);
    EXPECT_DOUBLE_EQ(d.m_spinBetta->value(), 0.0125);
    EXPECT_FLOAT_EQ(d.settings().field.beta, 0.0125f);
    d.m_chkIsotropic->setChecked(false);
    EXPECT_TRUE(d.m_spinBetta->isEnabled());
    EXPECT_TRUE(d.m_spinAngel1->isEnabled());
    EXPECT_DOUBLE_EQ(d.m_spinAngel1->value(), 0.0);
    d.m_spinAlpha->setValue(0.02);
    EXPECT_DOUBLE_EQ(d.m_spinBetta->value(), 0.0125);
    d.m_spinAngel1->setValue(10);
    d.m_radioYZ->setChecked(true);
    const kyRandomGapRun::Settings st = d.settings();
    EXPECT_EQ(st.plane, kyRandomGapRun::PlaneYZ);
    EXPECT_FLOAT_EQ(st.shear1, 10.0f);
    EXPECT_FALSE(st.isotropic);
}

TEST(RandomGapDialog, ApplyWritesTheCloudAndStopEndsALongRun)
{
    GapDialogFixture f(QStringLiteral("gapdlg-apply"));
    ASSERT_TRUE(f.scene);
    kyGapVector before;
    f.scene->getSubAreaGaps(before);
    kyWinDialogGenerateGap d;
    d.m_spinNumTestsGap->setValue(3);
    d.m_spinMaxGap->setValue(0.5);
    unattendedPrompts().clearTranscript();
    d.m_buttonBox->button(QDialogButtonBox::Apply)->click();
    const kyRandomGapRun::Outcome& out = d.lastOutcome();
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(out.written, 3);
    EXPECT_TRUE(out.folder.startsWith(f.data.path() + "/gaps_TEST/randGap_"));
    // The message says how many files went where.
    const QString said = unattendedPrompts().transcript().join('\n');
    EXPECT_TRUE(said.contains("3 gap files written to the folder\n"
                              + QDir::toNativeSeparators("gaps_TEST/" + QFileInfo(out.folder).fileName() + "/")))
        << said.toStdString();
    EXPECT_FALSE(said.contains("Stopped"));
    EXPECT_EQ(QDir(out.folder).entryList({"testGap_*.bin"}, QDir::Files).size(), 3);
    kyGapVector after;
    f.scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(d.m_buttonBox->isEnabled());
    EXPECT_FALSE(d.stopButton()->isVisible());

    // A long run: Stop, pressed while it runs, ends it after a few members
    // and the model is as before. Closing meanwhile stops too, without
    // closing the dialog.
    d.show();
    d.m_spinNumTestsGap->setValue(10000);
    bool sawProgress = false;
    QTimer::singleShot(0, [&] {
        sawProgress = d.progressBar()->isVisible() && d.stopButton()->isVisible() && !d.m_buttonBox->isEnabled();
        EXPECT_TRUE(savePicture(d, QStringLiteral("random_gap_generator_running")));
        d.show();
        d.reject();
        EXPECT_TRUE(d.isVisible());
        d.stopButton()->click();
    });
    unattendedPrompts().clearTranscript();
    d.m_buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(d.lastOutcome().stopped);
    EXPECT_LT(d.lastOutcome().members, 10000);
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains(
        QStringLiteral("Stopped after %1 of 10000 tests.\n%2 %3 written to the folder\n")
            .arg(d.lastOutcome().members)
            .arg(d.lastOutcome().written)
            .arg(d.lastOutcome().written == 1 ? "gap file" : "gap files")))
        << unattendedPrompts().transcript().join(" | ").toStdString();
    EXPECT_EQ(d.lastOutcome().written, d.lastOutcome().members);
    after.clear();
    f.scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(d.isVisible());
    d.reject();
    EXPECT_FALSE(d.isVisible());
}

TEST(RandomGapDialog, DirectEditsTermCountAndEmptySlot)
{
    GapDialogFixture f(QStringLiteral("gapdlg-edit"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    const int u = d.settings().upperPart, l = d.settings().lowerPart;
    ASSERT_FALSE(f.slotGaps(u, l).isEmpty());
    f.scene->calcOutdated = false;
    d.m_setValSpin->setValue(2);
    EXPECT_TRUE(d.onSetValue());
    for (float g : f.slotGaps(u, l))
        EXPECT_FLOAT_EQ(g, 2.0f);
    EXPECT_TRUE(f.scene->calcOutdated);
    d.m_addValSpin->setValue(-0.5);
    EXPECT_TRUE(d.onAddValue());
    for (float g : f.slotGaps(u, l))
        EXPECT_FLOAT_EQ(g, 1.5f);

    // Outside cloud mode one field replaces the slot's gap and stays.
    d.m_chkCloudGaps->setChecked(false);
    d.m_buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_TRUE(d.lastOutcome().ok());
    int changed = 0;
    for (float g : f.slotGaps(u, l))
        changed += g != 1.5f;
    EXPECT_EQ(changed, f.slotGaps(u, l).size());
    EXPECT_FALSE(QDir(f.data.path() + "/gaps_TEST").exists());

    // Term count: proposed 200, 1000 taken, Cancel changes nothing.
    unattendedPrompts().queueAnswer(1000);
    EXPECT_TRUE(d.onSetTermsNumber());
    EXPECT_FLOAT_EQ(f.scene->randomGapTermCount, 1000.0f);
    EXPECT_EQ(d.settings().field.termCount, 1000);
    unattendedPrompts().queueAnswer(QVariant());
    EXPECT_FALSE(d.onSetTermsNumber());
    EXPECT_FLOAT_EQ(f.scene->randomGapTermCount, 1000.0f);

    // A model without nets has no slot: "Cannot  start Generation".
    auto bare = makeDialogScene();
    CurrentScene current(bare.get());
    kyWinDialogGenerateGap empty;
    EXPECT_FALSE(empty.generateGapCloud());
    unattendedPrompts().clearTranscript();
    empty.m_buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains("Cannot  start Generation"))
        << unattendedPrompts().transcript().join(" | ").toStdString();
}

TEST(RandomGapDialog, ModulationSlotsNameTheirOutputAndRefuseAZeroStep)
{
    GapDialogFixture f(QStringLiteral("gapdlg-mod"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    d.m_spinNumTestsGap->setValue(2);
    d.m_buttonBox->button(QDialogButtonBox::Apply)->click();
    const QString cloud = d.lastOutcome().folder;
    ASSERT_TRUE(d.lastOutcome().ok());
    const QString upper = f.scene->getPartName(d.settings().upperPart);
    const QString lower = f.scene->getPartName(d.settings().lowerPart);

    // No to "current parameters", then a tolerance of 0.25.
    unattendedPrompts().queueAnswer(cloud);
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    unattendedPrompts().queueAnswer(0.25);
    EXPECT_TRUE(d.onModulateExistingGaps());
    const QString out = cloud + "/Mod " + upper + "_" + lower + ", G=0.125(Tol=0.25),a=0.02";
    EXPECT_EQ(QDir(out).entryList({"*.bin"}, QDir::Files).size(), 2) << out.toStdString();

    // A step of 0 between a smaller minimum and a larger maximum never ends
    // the list: refused with a message, nothing written.
    const QStringList before = QDir(cloud).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(cloud);
    for (double v : {0.15, 0.01, 0.05, 0.0})
        unattendedPrompts().queueAnswer(v);
    EXPECT_FALSE(d.onModulateWithDiffAlpha());
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains("must be above 0"))
        << unattendedPrompts().transcript().join(" | ").toStdString();
    EXPECT_EQ(QDir(cloud).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before);

    // Min 0.01, max 0.05, step 0.01: five outputs.
    unattendedPrompts().queueAnswer(cloud);
    for (double v : {0.15, 0.01, 0.05, 0.01})
        unattendedPrompts().queueAnswer(v);
    EXPECT_TRUE(d.onModulateWithDiffAlpha());
    EXPECT_EQ(QDir(cloud).entryList({"Mod G=0.15,a from 0.01 to *"}, QDir::Dirs).size(), 5);
}

// The buttons of the runs that had no control of their own reach them: the
// modulation over a list of alphas asks for its gap folder, the verification
// over a parameter list for its list; the splice variant is on only for a
// model of the four splice parts, where it writes its cloud. Without a
// project all three are off.
TEST(RandomGapDialog, ButtonsOfTheBatchRunsAndTheSpliceVariant)
{
    {
        kyWinDialogGenerateGap d;
        EXPECT_FALSE(d.m_modAlphaList->isEnabled());
        EXPECT_FALSE(d.m_verifySetOfParams->isEnabled());
        EXPECT_FALSE(d.m_spliceGap->isEnabled());
    }
    GapDialogFixture f(QStringLiteral("gapdlg-buttons"));
    ASSERT_TRUE(f.scene);
    {
        kyWinDialogGenerateGap d;
        ASSERT_TRUE(d.m_modAlphaList->isEnabled());
        ASSERT_TRUE(d.m_verifySetOfParams->isEnabled());
        EXPECT_FALSE(d.m_spliceGap->isEnabled());
        EXPECT_TRUE(d.m_spliceGap->toolTip().contains(QStringLiteral("exactly four parts"))) << d.m_spliceGap->toolTip().toStdString();
        unattendedPrompts().clearTranscript();
        d.m_modAlphaList->click();
        ASSERT_FALSE(unattendedPrompts().transcript().isEmpty());
        EXPECT_EQ(unattendedPrompts().transcript().first(), "Choose the folder of gaps: " + f.data.path());
        unattendedPrompts().clearTranscript();
        d.m_verifySetOfParams->click();
        ASSERT_FALSE(unattendedPrompts().transcript().isEmpty());
        EXPECT_EQ(unattendedPrompts().transcript().first(),
                  "Open file with list of (G, Alpha) values to verify: " + f.data.path() + "/gaps_TEST/");
    }
    std::unique_ptr<kyNetScene> splice =
        openGeneratedProject(QStringLiteral("gapdlg-splice"), {QStringLiteral("--plates=4"), QStringLiteral("--grid=6x4")});
    ASSERT_TRUE(splice);
    const char* names[] = {"skin", "splice", "bar", "corners"};
    for (int i = 0; i < 4; ++i)
        splice->project.partNames[i] = QLatin1String(names[i]);
    CurrentScene current(splice.get());
    kyWinDialogGenerateGap d;
    ASSERT_TRUE(d.m_spliceGap->isEnabled());
    d.m_spinNumTestsGap->setValue(2);
    d.m_spliceGap->click();
    EXPECT_TRUE(d.lastOutcome().started);
    EXPECT_EQ(d.lastOutcome().written, 2);
}

TEST(RandomGapDialog, Picture)
{
    GapDialogFixture f(QStringLiteral("gapdlg-pic"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    d.resize(523, 461);
    EXPECT_TRUE(savePicture(d, QStringLiteral("random_gap_generator")));
    EXPECT_EQ(cutOffTexts(d), QStringList());
}

namespace {

QString writeList(const QString& folder, const QByteArray& text)
{
    QDir().mkpath(folder);
    const QString name = folder + "/params.txt";
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return name;
}

QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + '/' + name);
        if (file.open(QIODevice::ReadOnly))
            out.insert(name, file.readAll());
    }
    return out;
}

} // namespace

TEST(RandomGapDialog, BatchGenerationAndVerificationOverAParameterList)
{
    GapDialogFixture f(QStringLiteral("gapdlg-batch"));
    ASSERT_TRUE(f.scene);
    kyGapVector before;
    f.scene->getSubAreaGaps(before);
    kyWinDialogGenerateGap d;
    d.m_spinNumTestsGap->setValue(2);
    unsigned seed = 0;
    d.setSeedSource([&seed] { return 100u + seed++; });
    const QString tests = f.data.path() + "/gaps_TEST";

    // Cancelled file choice and a list that cannot be read: false, nothing written.
    EXPECT_FALSE(d.onGenerateWithDiffParameters());
    const QString bad = writeList(f.data.path(), "0.5; 0.002\n0.2 x\n");
    ASSERT_FALSE(bad.isEmpty());
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(bad);
    EXPECT_FALSE(d.onGenerateWithDiffParameters());
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains("line 2"))
        << unattendedPrompts().transcript().join(" | ").toStdString();
    EXPECT_TRUE(!QDir(tests).exists() || QDir(tests).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Pair mode (the final line break), numTest ignored: two clouds in file
    // order, two members each, alpha also as beta (isotropic).
    const QString list = writeList(f.data.path(), "numTest = 500\nG 0.5 0.2\nalpha 0.002 0.004\n");
    unattendedPrompts().queueAnswer(list);
    ASSERT_TRUE(d.onGenerateWithDiffParameters());
    const kyGapBatchRun::Outcome out = d.lastBatch();
    ASSERT_EQ(out.folders.size(), 2);
    kyRandomGapRun::Settings st = d.settings();
    for (int i = 0; i < 2; ++i) {
        st.field.amplitude = i == 0 ? 0.5f : 0.2f;
        st.field.alpha = st.field.beta = i == 0 ? 0.002f : 0.004f;
        EXPECT_EQ(out.folders.at(i), kyRandomGapRun::cloudFolder(*f.scene, st, f.data.path()));
        EXPECT_EQ(QDir(out.folders.at(i)).entryList({"testGap_*.bin"}, QDir::Files).size(), 2);
    }
    EXPECT_FLOAT_EQ(d.settings().field.alpha, 0.004f);
    EXPECT_FLOAT_EQ(d.settings().field.amplitude, 0.2f);
    kyGapVector after;
    f.scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);

    // The same seeds give the same files; other seeds other files.
    const QMap<QString, QByteArray> first = folderBytes(out.folders.at(0));
    seed = 0;
    d.m_spinMaxGap->setValue(1.0); // the fields are set from the list anyway
    unattendedPrompts().queueAnswer(list);
    ASSERT_TRUE(d.onGenerateWithDiffParameters());
    EXPECT_EQ(folderBytes(out.folders.at(0)), first);
    seed = 7;
    unattendedPrompts().queueAnswer(list);
    ASSERT_TRUE(d.onGenerateWithDiffParameters());
    EXPECT_NE(folderBytes(out.folders.at(0)), first);

    // Verification looks for each pair's folder by its own name, else by the
    // name the batch generation gave it with the dialog's settings; a pair
    // with neither is passed over. The project's gaps are as before.
    const QString verifyList = writeList(f.data.path(), "numTest = 200\r0.5, 0.002\r0.2, 0.004\r0.3, 0.006\r");
    const QString target = tests + '/' + kyGapParamList::verifyFolderName(0.002f, 0.5f, 200);
    ASSERT_TRUE(QDir().rename(out.folders.at(0), target)) << target.toStdString();
    unattendedPrompts().queueAnswer(verifyList);
    EXPECT_TRUE(d.onVerifyWithDiffParameters()) << d.lastBatch().error.toStdString();
    EXPECT_EQ(d.lastBatch().folders, (QStringList{target, out.folders.at(1)}));
    EXPECT_EQ(d.lastBatch().skipped, 1);
    EXPECT_TRUE(QFileInfo(tests + "/__verify_INFO.txt").size() > 0);
    after.clear();
    f.scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(d.m_buttonBox->isEnabled());
}

// Set of params says what it wrote, in the status bar (and the session
// log): the clouds, the files and their folders from the project folder; a
// Stop says where it stopped and how much of the cloud in hand was written;
// a failed write says why in a box, with what the pairs before it wrote.
TEST(RandomGapDialog, BatchGenerationSaysWhatItWrote)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    GapDialogFixture f(QStringLiteral("gapdlg-batchsaid"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    d.m_spinNumTestsGap->setValue(4);
    d.show();
    const QString list = writeList(f.data.path(), "0.5 0.002\n0.3 0.003\n0.2 0.004\n");
    auto shown = [](const QString& folder) { return "gaps_TEST/" + QFileInfo(folder).fileName() + "/"; };
    auto name = [](const QString& folder) { return QFileInfo(folder).fileName() + "/"; };
    struct Case {
        const char* what;
        int stopInPair; // -1: no Stop
        bool blockSecond;
    } cases[] = {{"whole", -1, false}, {"stopped in the second pair", 1, false}, {"second pair fails", -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(f.data.path() + "/gaps_TEST").removeRecursively();
        kyRandomGapRun::Settings st = d.settings();
        st.field.amplitude = 0.3f;
        st.field.alpha = st.field.beta = 0.003f;
        const QString second = kyRandomGapRun::cloudFolder(*f.scene, st, f.data.path());
        if (c.blockSecond) {
            // The second pair's own folder, where its first gap file cannot go.
            ASSERT_TRUE(QDir().mkpath(second + "/testGap_0.bin"));
            QFile record(second + "/" + kyCloudPairRecord::fileName());
            ASSERT_TRUE(record.open(QIODevice::WriteOnly));
            record.write(kyCloudPairRecord::bytes(f.scene->getPartName(st.upperPart),
                                                  f.scene->getPartName(st.lowerPart)));
        }
        int pair = 0;
        d.setSeedSource([&] {
            if (pair++ == c.stopInPair)
                QTimer::singleShot(0, d.stopButton(), [&] { d.stopButton()->click(); });
            return 500u + unsigned(pair);
        });
        headlessServices().clearRecords();
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(list);
        const bool ok = d.onGenerateWithDiffParameters();
        const kyGapBatchRun::Outcome out = d.lastBatch();
        const QStringList done = headlessServices().doneMessages();
        const QString boxes = unattendedPrompts().transcript().join('\n');
        if (c.stopInPair < 0 && !c.blockSecond) {
            EXPECT_TRUE(ok);
            ASSERT_EQ(out.folders.size(), 3);
            EXPECT_EQ(out.files, 12);
            ASSERT_EQ(done.size(), 1);
            EXPECT_EQ(done.first(), QStringLiteral("Set of params: 3 random gap clouds (12 gap files, each with its "
                                                   "text gap file) written to gaps_TEST/: %1, %2, %3; list params.txt.")
                                        .arg(name(out.folders[0]), name(out.folders[1]), name(out.folders[2])));
            EXPECT_EQ(out.folders[1], second);
            EXPECT_FALSE(boxes.contains("Set of params")) << boxes.toStdString();
        } else if (c.stopInPair >= 0) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(out.stopped);
            ASSERT_EQ(out.folders.size(), 1);
            ASSERT_FALSE(out.stoppedIn.isEmpty());
            EXPECT_GE(out.partial, 1);
            EXPECT_LT(out.partial, 4);
            EXPECT_EQ(QDir(out.stoppedIn).entryList({"testGap_*.bin"}, QDir::Files).size(), out.partial);
            EXPECT_EQ(out.files, 4 + out.partial);
            ASSERT_EQ(done.size(), 1);
            EXPECT_EQ(done.first(),
                      QStringLiteral("Set of params stopped at (G, Alpha) pair 2 of 3: 2 random gap clouds (%1 gap "
                                     "files, each with its text gap file) written to gaps_TEST/: %2, %3; the last holds "
                                     "the %4 of 4 gap files made before the Stop; list params.txt.")
                          .arg(out.files)
                          .arg(name(out.folders[0]), name(out.stoppedIn))
                          .arg(out.partial));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(done.isEmpty()) << done.join(" | ").toStdString();
            ASSERT_EQ(out.folders.size(), 1);
            EXPECT_TRUE(boxes.contains(QStringLiteral("G 0.3, alpha 0.003: 0 of 4 gap files written; the first file "
                                                      "that failed: %1testGap_0.bin")
                                           .arg(shown(second))))
                << boxes.toStdString();
            EXPECT_TRUE(boxes.contains(QStringLiteral("Before it: 1 random gap cloud (4 gap files, each with its text "
                                                      "gap file) written to gaps_TEST/: %1; list params.txt.")
                                           .arg(name(out.folders[0]))))
                << boxes.toStdString();
        }
    }
    d.setSeedSource(nullptr);
}

// A batch verification with nothing to verify is refused with a message
// that names the list (from the project folder): a list without pairs, and
// a list none of whose folders exists. Nothing is written.
TEST(RandomGapDialog, BatchVerificationWithNothingToDoIsRefused)
{
    GapDialogFixture f(QStringLiteral("gapdlg-batchnone"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    const QString tests = f.data.path() + "/gaps_TEST";
    struct Case {
        const char* list;
        const char* said;
    };
    for (const Case& c : {Case{"numTest = 200\r", "holds no (G, Alpha) pair"},
                          Case{"numTest = 200\r0.5, 0.002\r0.2, 0.004\r", "No gap folder of the list exists"}}) {
        SCOPED_TRACE(c.list);
        const QString list = writeList(f.data.path(), c.list);
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(list);
        EXPECT_FALSE(d.onVerifyWithDiffParameters());
        const QString shown = unattendedPrompts().transcript().join('\n');
        EXPECT_TRUE(shown.contains(QLatin1String(c.said))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("List: ") + QFileInfo(list).fileName())) << shown.toStdString();
        EXPECT_EQ(d.lastBatch().done, 0);
        EXPECT_FALSE(QFile::exists(tests + "/__verify_INFO.txt"));
    }
    // The missing folder is named.
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains(
        "gaps_TEST/" + kyGapParamList::verifyFolderName(0.002f, 0.5f, 200)));
}

// A batch verification's box lists only what was written (no node
// statistics whose write was refused) and names each folder it passed over,
// its record and why.
TEST(RandomGapDialog, BatchVerificationSaysOnlyWhatWasWritten)
{
    GapDialogFixture f(QStringLiteral("gapdlg-verifysaid"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    d.m_spinNumTestsGap->setValue(2);
    const kyRandomGapRun::Settings st = kyGapBatchRun::pairSettings(d.settings(), qMakePair(0.5f, 0.002f));
    const auto cloud = kyRandomGapRun::generateGapCloud(*f.scene, st, f.data.path(), 3u);
    ASSERT_TRUE(cloud.ok());
    const QString nodes = cloud.folder + "/Verify in nodes";
    const QString list = writeList(f.data.path(), "numTest = 200\r0.5, 0.002\r");
    struct Case {
        const char* what;
        bool blockNodes;
        bool fifoRecord;
    } cases[] = {{"node statistics refused", true, false},
                 {"node statistics written", false, false},
                 {"record a named pipe", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(nodes).removeRecursively();
        QFile::remove(nodes);
        if (c.blockNodes) {
            QFile file(nodes);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (c.fifoRecord) {
            const QString record = cloud.folder + "/" + kyCloudPairRecord::fileName();
            ASSERT_TRUE(QFile::remove(record));
            ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        }
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(list);
        const bool ok = d.onVerifyWithDiffParameters();
        const QString shown = unattendedPrompts().transcript().join('\n');
        if (c.fifoRecord) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(shown.contains("No gap folder of the list can be verified (1 looked for, 1 refused)"))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains("gaps_TEST/" + QFileInfo(cloud.folder).fileName()
                                       + "/cloudPair.json is a named pipe"))
                << shown.toStdString();
            EXPECT_FALSE(shown.contains("written")) << shown.toStdString();
            continue;
        }
        EXPECT_TRUE(ok) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Reports written:")) << shown.toStdString();
        EXPECT_EQ(shown.contains("Node statistics written:"), !c.blockNodes) << shown.toStdString();
        EXPECT_EQ(shown.contains("Verify in nodes"), !c.blockNodes) << shown.toStdString();
    }
}

// Stop pressed while the second of three clouds is verified: the batch ends
// there (the third cloud is not begun), the count says one cloud was
// verified, no error box is shown (the end says how far it got) and the
// project's gaps are as before.
TEST(RandomGapDialog, StopDuringABatchVerification)
{
    GapDialogFixture f(QStringLiteral("gapdlg-batchstop"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    d.m_spinNumTestsGap->setValue(4);
    unsigned seed = 0;
    d.setSeedSource([&seed] { return 300u + seed++; });
    const QString tests = f.data.path() + "/gaps_TEST";
    unattendedPrompts().queueAnswer(writeList(f.data.path(), "G 0.5 0.3 0.2\nalpha 0.002 0.003 0.004\n"));
    ASSERT_TRUE(d.onGenerateWithDiffParameters());
    const QStringList clouds = d.lastBatch().folders;
    ASSERT_EQ(clouds.size(), 3);
    const float pairs[3][2] = {{0.5f, 0.002f}, {0.3f, 0.003f}, {0.2f, 0.004f}};
    QStringList targets;
    for (int i = 0; i < 3; ++i) {
        targets << tests + '/' + kyGapParamList::verifyFolderName(pairs[i][1], pairs[i][0], 400);
        ASSERT_TRUE(QDir().rename(clouds.at(i), targets.at(i))) << targets.at(i).toStdString();
    }
    kyGapVector before;
    f.scene->getSubAreaGaps(before);

    // Stop once the second cloud's verification has begun (its folder
    // heads its block of the information file).
    const QString info = tests + "/__verify_INFO.txt";
    auto infoText = [&info] {
        QFile file(info);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    sessionLog.setFolder(f.data.path());
    d.show();
    // The run's progress window (headless here) is asked for Stop at each
    // step of the run.
    bool pressed = false;
    headlessServices().setRunStop([&] {
        pressed = pressed || infoText().contains(targets.at(1));
        return pressed;
    });
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(
        writeList(f.data.path(), "numTest = 400\r0.5, 0.002\r0.3, 0.003\r0.2, 0.004\r"));
    EXPECT_FALSE(d.onVerifyWithDiffParameters());
    headlessServices().setRunStop(nullptr);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(headlessServices().runTitles().value(headlessServices().runTitles().size() - 1),
              QStringLiteral("Verify set of params"));
    const kyGapBatchRun::Outcome out = d.lastBatch();
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.done, 1);
    EXPECT_EQ(out.folders, QStringList{targets.at(0)});
    EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_FALSE(unattendedPrompts().transcript().join('\n').contains("Set of params"));
    QFile log(sessionLog.getFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("Verify set of params: 1 of the 3 gap folders of params.txt verified; stopped in "
                                "gaps_TEST/" + kyGapParamList::verifyFolderName(0.003f, 0.3f, 400).toUtf8()))
        << logged.right(600).toStdString();
    const QString text = infoText();
    EXPECT_TRUE(text.contains(targets.at(0)));
    EXPECT_FALSE(text.contains(targets.at(2)));
    kyGapVector after;
    f.scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(d.m_buttonBox->isEnabled());
    EXPECT_FALSE(headlessServices().runWindowOpen());
}

// A folder of the pair's name whose record is a link is passed over: the
// box that says where the cloud went also says why the first was not used.
TEST(RandomGapDialog, AFolderPassedOverIsSaidInTheBox)
{
    GapDialogFixture f(QStringLiteral("gapdlg-passedover"));
    ASSERT_TRUE(f.scene);
    kyWinDialogGenerateGap d;
    d.m_spinNumTestsGap->setValue(2);
    const kyRandomGapRun::Settings st = d.settings();
    const QString first = kyRandomGapRun::cloudFolder(*f.scene, st, f.data.path());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(QDir().mkpath(first));
    QTemporaryDir outside;
    ASSERT_TRUE(QFile(outside.path() + "/record.json").open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(outside.path() + "/record.json", first + "/" + kyCloudPairRecord::fileName()));
    unattendedPrompts().clearTranscript();
    ASSERT_TRUE(d.generateGapCloud());
    EXPECT_NE(d.lastOutcome().folder, first);
    const QString shown = unattendedPrompts().transcript().join('\n');
    EXPECT_TRUE(shown.contains("The folder of the pair's name was not used: ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(kyCloudPairRecord::fileName() + " is a link to ")) << shown.toStdString();
}
