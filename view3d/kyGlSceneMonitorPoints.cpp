// The scene's monitor points in the view: a ball per point and, in the 2-D
// overlay, one label per point with what the monitor checks ask for.

#include "kyGlScene.h"

#include "kyCamera.h"
#include "kyGlSphere.h"
#include "kyGlWidget.h"
#include "kyMonitorLabelChecks.h"
#include "kyMonitorPointAbstract.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

// A point is drawn and labelled only when its type is shown and its part
// visible.
bool monitorPointShown(const kyGlScene& scene, const kyMonitorPointAbstract& point)
{
    return point.type >= 0 && point.type < kyGlScene::monitorTypeCount && scene.monitorTypesVisible[point.type]
           && point.part >= 0 && point.part < kyGlScene::maxParts && scene.partVisible[point.part];
}

} // namespace

int kyGlScene::drawMonitorPoints()
{
    if (!ballSphere)
        return -1;
    // The point marked in the monitor tree in orange, the others in
    // magenta; the sphere keeps its radius.
    for (int i = 0; i < monitorPoints.count(); ++i) {
        const kyMonitorPointAbstract* point = monitorPoints.at(i);
        if (!point || !monitorPointShown(*this, *point))
            continue;
        ballSphere->setColor(point->highlighted ? QColor(255, 127, 0) : QColor(255, 0, 255));
        const kyV3d& p = point->position;
        ballSphere->setTranslation(kyV3d(p.y, p.z, p.x));
        ballSphere->draw();
    }
    return 0;
}

bool kyGlScene::monitorLabel(int i, QString& text, QRect& geometry)
{
    static const kyMonitorLabelChecks defaults;
    const kyMonitorLabelChecks& checks = monitorLabelChecks ? *monitorLabelChecks : defaults;
    if (!m_view || i < 0 || i >= monitorPoints.count())
        return false;
    const kyMonitorPointAbstract* point = monitorPoints.at(i);
    if (!point || !checks.pointChecked(i) || !monitorPointShown(*this, *point))
        return false;
    const kyV3d& p = point->position;
    double sx = 0.0, sy = 0.0;
    if (!m_view->camera().projectPoint(kyV3dDouble(p.y, p.z, p.x), sx, sy))
        return false;
    text = checks.labelText(*point);
    const QRect r = mainFontMetrics().boundingRect(text);
    const int extra = int(std::lround(mainFont().pointSizeF()));
    geometry = QRect(int(sx), int(sy), r.width() + extra, r.height());
    return true;
}

void kyGlScene::updateMonitorLabels()
{
    // The labels are made one per point when the points are loaded.
    const int n = std::min(monitorPoints.count(), monitorLabels.size());
    for (int i = 0; i < n; ++i) {
        QString text;
        QRect geometry;
        QLabel* label = monitorLabels.at(i);
        if (!label)
            continue;
        // A point that is not labelled in this frame (unchecked, hidden or
        // out of the view) loses its label rather than leaving a stale one
        // where the point was.
        if (!monitorLabel(i, text, geometry)) {
            label->hide();
            continue;
        }
        label->setGeometry(geometry);
        label->setText(text);
        label->show();
    }
}
