// Screenshots over a folder of gaps, taken from the main window's real 3-D
// view: one picture per gap file and round (the fixtures installed now, then
// each fastener set of the slaves list), named after the gap file; the
// project's gaps and fixtures as before the run; a failed member or Stop
// keeps no picture of the series.

#include "kyGenTestSupport.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "arrangement/kyGapFolderScreenshots.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kySubArea.h"
#include "common/kyPromptService.h"
#include "dialogs/kyRunProgressWindow.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// The main window, shown, with a generated project of three gap files open.
struct ShotWindow {
    ShotWindow(const QString& tag)
    {
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        if (!kytest::generateProject(tag, {QStringLiteral("--grid=7x5"), QStringLiteral("--gap-files=3")}, dir))
            return;
        window.setupWindow();
        window.resize(900, 640);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, kytest::eventWaitMs))
            return;
        window.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
        scene = window.currentScene();
        cloud = dir + QStringLiteral("/gapcloud");
    }
    QStringList pictures() const
    {
        return QDir(cloud + QStringLiteral("/screenshots")).entryList(QDir::Files, QDir::Name);
    }
    void writeSlavesList(const QByteArray& text) const
    {
        QDir().mkpath(dir + QStringLiteral("/gaps_TEST"));
        QFile f(dir + QStringLiteral("/gaps_TEST/__slavesList.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    kyWinMain window;
    QString dir;
    QString cloud;
    kyNetScene* scene = nullptr;
};

// The fixtures as planned: the installed-fixtures text without the
// results of the last calculation (the pressure under each fixture).
QString plannedFixtures(const kyNetScene& s)
{
    QStringList lines = QString::fromLatin1(s.installedFixturesBytes()).split(QStringLiteral("\r\n"));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) { return l.startsWith(QLatin1String("pressure=")); }),
                lines.end());
    return lines.join(QLatin1Char('\n'));
}

// The initial and current gaps, bit for bit.
QVector<quint32> gapBits(const kyNetScene& s)
{
    QVector<quint32> out;
    for (const kySubArea& a : s.subAreas)
        for (const kyLayerGap& g : a.gaps)
            for (float v : {g.initialGap, g.gap}) {
                quint32 b;
                std::memcpy(&b, &v, 4);
                out << b;
            }
    return out;
}

// The share of sampled pixels that differ from the view's background.
double drawnShare(const QImage& image)
{
    const QRgb background = image.pixel(2, image.height() - 3);
    qint64 drawn = 0, samples = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++samples)
            drawn += image.pixel(x, y) != background;
    return samples ? double(drawn) / double(samples) : 0.0;
}

void keepPictures(const QString& folder, const QStringList& names)
{
    const QString target = qEnvironmentVariable("KYLN_TEST_PICTURES");
    if (target.isEmpty())
        return;
    QDir().mkpath(target);
    for (const QString& n : names)
        QFile::copy(folder + QLatin1Char('/') + n, target + QStringLiteral("/gapshots-") + n);
}

} // namespace

// Tools > "Save list of screenshots" without a slaves list: one round with
// the fixtures installed now, a picture per gap file of the view as drawn.
TEST(GapFolderScreenshotsGl, OnePicturePerGapFileFromTheView)
{
    ShotWindow w(QStringLiteral("gapshots-one"));
    ASSERT_NE(w.scene, nullptr);
    const QVector<quint32> gaps = gapBits(*w.scene);
    const QString fixtures = plannedFixtures(*w.scene);
    // The upper plate hidden, the contact face of the lower one shows the
    // initial gap of each member on the legend's 0 .. 0.3 mm.
    w.scene->partVisible[1] = false;
    w.window.toolBar->resultTypeBox()->setCurrentIndex(1);
    ASSERT_EQ(w.scene->displayedField, kyFIELD_INIT_GAP);
    w.window.minEdit->setText(QStringLiteral("0"));
    w.window.maxEdit->setText(QStringLiteral("0.3"));
    w.window.actionRange->setChecked(true);
    w.scene->userMinimum[kyFIELD_INIT_GAP] = 0.0f;
    w.scene->userMaximum[kyFIELD_INIT_GAP] = 0.3f;

    unattendedPrompts().queueAnswer(w.cloud);
    w.window.toolBar->action(kyToolBar::SaveListOfScreenshots)->trigger();
    const QStringList names = w.pictures();
    ASSERT_EQ(names, QStringList({"gap000_scrsht00.png", "gap001_scrsht01.png", "gap002_scrsht02.png"}))
        << unattendedPrompts().transcript().join(" | ").toStdString();
    const QSize view = w.window.glWidget->grabImage().size();
    for (const QString& n : names) {
        const QImage image(w.cloud + QStringLiteral("/screenshots/") + n);
        ASSERT_FALSE(image.isNull()) << n.toStdString();
        EXPECT_EQ(image.size(), view);
        EXPECT_GT(drawnShare(image), 0.1) << n.toStdString() << ": the parts cover a tenth of the view at least";
    }
    // Different gaps, different pictures.
    EXPECT_NE(QImage(w.cloud + "/screenshots/" + names.at(0)), QImage(w.cloud + "/screenshots/" + names.at(1)));
    keepPictures(w.cloud + QStringLiteral("/screenshots"), names);
    EXPECT_EQ(gapBits(*w.scene), gaps);
    EXPECT_EQ(plannedFixtures(*w.scene), fixtures);
    // Current before the run: calculated again for the gaps put back.
    EXPECT_FALSE(w.scene->calcOutdated);
    EXPECT_EQ(w.window.toolBar->calcState(), 0);

    // A second series numbers on after the pictures there; a cancelled
    // folder choice does nothing; a folder without gap files says so.
    unattendedPrompts().queueAnswer(w.cloud);
    w.window.onActionSaveListOfScreenshots();
    EXPECT_EQ(w.pictures().size(), 6);
    EXPECT_TRUE(w.pictures().contains(QStringLiteral("gap000_scrsht03.png")));
    w.window.onActionSaveListOfScreenshots();
    EXPECT_EQ(w.pictures().size(), 6);
    unattendedPrompts().clearTranscript();
    const QString empty = kytest::freshDir(QStringLiteral("gapshots-empty"));
    unattendedPrompts().queueAnswer(empty);
    w.window.onActionSaveListOfScreenshots();
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains("Cannot read gap from this folder"));
    EXPECT_FALSE(QDir(empty + QStringLiteral("/screenshots")).exists());
}

// A slaves list of one fastener set: a second round with the set
// installed, then the project's fixtures as before; the removal marker
// takes the fixtures off for the run only.
TEST(GapFolderScreenshotsGl, FastenerSetsGiveMoreRoundsAndTheFixturesComeBack)
{
    ShotWindow w(QStringLiteral("gapshots-sets"));
    ASSERT_NE(w.scene, nullptr);
    kyNetScene& s = *w.scene;
    ASSERT_TRUE(s.allHolesHaveDefaultFasteners());
    QStringList free;
    for (int h = 0; h < s.holes.size() && free.size() < 3; ++h)
        if (!s.holes.at(h)->installedFixture)
            free << QString::number(h);
    ASSERT_FALSE(free.isEmpty());
    const QVector<quint32> gaps = gapBits(s);
    const QString fixtures = plannedFixtures(s);
    const int terms = s.stageTermCount();

    const struct {
        QByteArray list;
        int rounds;
        int termsInLastRound;
    } cases[] = {{free.join(QLatin1Char(' ')).toLatin1() + "\n", 2, terms + free.size()},
                 {"no\n" + free.join(QLatin1Char(',')).toLatin1() + "\n", 2, free.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        QDir(w.cloud + QStringLiteral("/screenshots")).removeRecursively();
        w.writeSlavesList(c.list);
        kyGapFolderScreenshots shots(s, w.dir);
        int termsSeen = -1;
        shots.calculate = [&] {
            w.window.onActionCalculate();
            termsSeen = s.stageTermCount();
            return !s.calcOutdated;
        };
        const auto out = shots.run(w.cloud);
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.rounds, c.rounds);
        EXPECT_EQ(termsSeen, c.termsInLastRound);
        EXPECT_EQ(w.pictures(), QStringList({"gap000_scrsht00.png", "gap000_scrsht03.png", "gap001_scrsht01.png",
                                             "gap001_scrsht04.png", "gap002_scrsht02.png", "gap002_scrsht05.png"}));
        EXPECT_EQ(out.pictures.size(), 6);
        EXPECT_EQ(plannedFixtures(s), fixtures);
        EXPECT_EQ(gapBits(s), gaps);
        if (c.termsInLastRound > terms)
            keepPictures(w.cloud + QStringLiteral("/screenshots"), {"gap000_scrsht00.png", "gap000_scrsht03.png"});
    }
}

// Stop, a member that cannot be read and a picture that cannot be taken
// end the series with none of its pictures kept and the project as before.
TEST(GapFolderScreenshotsGl, StopAndFailuresKeepNoPictureOfTheSeries)
{
    ShotWindow w(QStringLiteral("gapshots-stop"));
    ASSERT_NE(w.scene, nullptr);
    kyNetScene& s = *w.scene;
    w.writeSlavesList("no\n");
    const QVector<quint32> gaps = gapBits(s);
    const QString fixtures = plannedFixtures(s);
    // A picture of an earlier series stays whatever happens.
    QDir().mkpath(w.cloud + QStringLiteral("/screenshots"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(w.cloud + QStringLiteral("/screenshots/old_scrsht00.png")));
    const QStringList before = w.pictures();

    auto expectUnchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(w.pictures(), before);
        EXPECT_EQ(gapBits(s), gaps);
        EXPECT_EQ(plannedFixtures(s), fixtures);
        EXPECT_EQ(w.window.toolBar->calcState(), 1);
    };

    kyGapFolderScreenshots shots(s, w.dir);
    shots.calculate = [&] {
        w.window.onActionCalculate();
        return !s.calcOutdated;
    };
    int calls = 0;
    shots.progress = [&](int) { return ++calls < 2; };
    const auto stopped = shots.run(w.cloud);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.shots, 2);
    EXPECT_TRUE(stopped.error.isEmpty());
    expectUnchanged("stop");

    // Stop in the action's progress window, clicked once its figure moved.
    QTimer watch;
    watch.setInterval(0);
    bool pressed = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        kyRunProgressWindow* window = w.window.runWindow();
        if (!pressed && window && window->isVisible() && window->bar()->value() > 0) {
            pressed = true;
            const QString target = qEnvironmentVariable("KYLN_TEST_PICTURES");
            if (!target.isEmpty())
                window->grab().save(target + QStringLiteral("/gapshots-progress.png"));
            QTest::mouseClick(window->stopButton(), Qt::LeftButton);
        }
    });
    watch.start();
    unattendedPrompts().queueAnswer(w.cloud);
    w.window.onActionSaveListOfScreenshots();
    watch.stop();
    EXPECT_TRUE(pressed);
    expectUnchanged("stop in the progress window");

    shots.progress = nullptr;
    shots.grab = [] { return QImage(); };
    const auto noPicture = shots.run(w.cloud);
    EXPECT_FALSE(noPicture.ok);
    EXPECT_TRUE(noPicture.error.contains(QStringLiteral("could not be saved"))) << noPicture.error.toStdString();
    expectUnchanged("no picture");

    shots.grab = nullptr;
    QFile bad(w.cloud + QStringLiteral("/gap003.bin"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("broken");
    bad.close();
    unattendedPrompts().clearTranscript();
    const auto unreadable = shots.run(w.cloud);
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(unreadable.shots, 3);
    EXPECT_TRUE(unreadable.reported);
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains("Cannot read gap from file:"));
    expectUnchanged("unreadable member");
}
