// Point explore in the real window under a display: a click on the coloured
// contact area reads the value there also where the upper plate lies over
// it, drawn see-through, as the same click reads it with the upper plate
// hidden; one label shows the last value, at the last click, and none is
// left after a click beside the parts. Pictures go to KYLN_TEST_PICTURES
// when it is set.

#include "kyGeneratedWindow.h"

#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyComplexNode.h"
#include "view3d/kyCamera.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kybatchtest;
using kytest::keepPicture;

namespace {

struct ExploreWindow : GeneratedWindow {
    ExploreWindow()
        : GeneratedWindow(QStringLiteral("point-explore"), {QStringLiteral("--grid=9x7")})
    {
        window->resize(1200, 900);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window, kytest::eventWaitMs);
        QApplication::processEvents();
        view = window->glWidget;
        if (scene())
            window->onActionCalculate();
    }
    bool ready() const { return exposed && scene() && view->context() && view->context()->isValid(); }

    // The view's pixel of a model point; (-1, -1) off the view.
    QPoint pixel(const kyV3d& model) const
    {
        double x = -1, y = -1;
        if (!view->camera().projectPoint(kyV3dDouble(model.y, model.z, model.x), x, y))
            return QPoint(-1, -1);
        return QPoint(int(std::lround(x)), int(std::lround(y)));
    }
    void send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) const
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // A left click as the user makes it, then the view drawn.
    void click(const QPoint& at) const
    {
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        view->repaint();
        QApplication::processEvents();
    }
    // The labels of the view that show a point's value.
    QList<QLabel*> shownLabels() const
    {
        QList<QLabel*> out;
        for (QLabel* l : view->findChildren<QLabel*>())
            if (l->isVisible() && (l->text().contains(QLatin1Char('=')) || l->text() == QStringLiteral("Cannot measure")))
                out << l;
        return out;
    }
    // What a click at the point shows.
    QString explore(const QPoint& at) const
    {
        click(at);
        const QList<QLabel*> labels = shownLabels();
        return labels.size() == 1 ? labels.first()->text() : QStringLiteral("%1 labels").arg(labels.size());
    }
    void setPartShown(int part, bool shown) const
    {
        scene()->partVisible[part] = shown;
        view->onPartVisibilityChanged();
        view->repaint();
    }

    bool exposed = false;
    kyGlWidget* view = nullptr;
};

} // namespace

// The upper plate shows no results and is drawn see-through over the lower
// plate's coloured contact area: clicks there, at nodes and between them,
// read what the same clicks read with the upper plate hidden. Each click
// leaves one label, where it was made; a click beside the parts leaves none.
TEST(PointExploreGl, TheContactAreaUnderTheSeeThroughPlateReadsAsWithItHidden)
{
    ExploreWindow w;
    ASSERT_TRUE(w.ready());
    kyNetScene& s = *w.scene();
    ASSERT_EQ(s.project.partCount, 2);
    int upper = -1;
    for (int p = 0; p < 2; ++p)
        if (s.partSeeThrough(p))
            upper = p;
    ASSERT_GE(upper, 0) << "one plate is drawn see-through over the results of the other";
    const int lower = 1 - upper;
    ASSERT_FALSE(s.partSeeThrough(lower));

    QAction* explore = w.window->toolBar->action(kyToolBar::PointExplore);
    explore->trigger();
    ASSERT_EQ(s.editMode, 5);

    // Contact nodes of the lower plate across its area, and points halfway
    // between two of them.
    QVector<kyV3d> points;
    QVector<kyV3d> nodes;
    for (const kyComplexNode& n : s.complexNodes)
        if (n.partIndex == lower)
            nodes << n.position;
    ASSERT_GE(nodes.size(), 20);
    for (int k = 1; k <= 4; ++k)
        points << nodes.at(k * nodes.size() / 5);
    points << (nodes.at(nodes.size() / 3) + nodes.at(nodes.size() / 3 + 1)) * 0.5f;
    points << (nodes.at(nodes.size() / 2) + nodes.at(nodes.size() / 2 + 1)) * 0.5f;

    const QString label = QStringLiteral("%1=").arg(kyWinMain::pointExploreLabel(s.displayedField));
    int checked = 0;
    for (const kyV3d& p : points) {
        const QPoint at = w.pixel(p);
        if (!w.view->rect().adjusted(2, 2, -2, -2).contains(at))
            continue;
        SCOPED_TRACE(QStringLiteral("(%1, %2)").arg(p.x).arg(p.y).toStdString());
        const QString bothShown = w.explore(at);
        const QList<QLabel*> labels = w.shownLabels();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first()->pos(), at) << "the label stands where the click was";
        w.setPartShown(upper, false);
        const QString upperHidden = w.explore(at);
        w.setPartShown(upper, true);
        EXPECT_TRUE(upperHidden.startsWith(label)) << upperHidden.toStdString();
        EXPECT_EQ(bothShown.toStdString(), upperHidden.toStdString());
        ++checked;
    }
    EXPECT_GE(checked, 4) << "the points lie in the view";
    keepPicture(w.window->grab().toImage(), QStringLiteral("point-explore-through-the-upper-plate"));

    // A click beside the parts says so and leaves no label.
    const QPoint corner(3, 3);
    EXPECT_EQ(w.explore(corner).toStdString(), "0 labels");
    keepPicture(w.window->grab().toImage(), QStringLiteral("point-explore-beside-the-parts"));
}
