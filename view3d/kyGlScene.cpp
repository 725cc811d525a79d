#include "kyGlScene.h"

#include "kyGlGeoLine.h"
#include "kyGlSphere.h"
#include "kyGlStl.h"
#include "kyGlWidget.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>

#include <cmath>

kyGlScene::kyGlScene(kyGlWidget* view)
    : kyGlGeo(TRIANGLES), monitorPoints(this), m_view(view)
{
    setObjectName("kyGlScene");
    sceneBox.makeEmpty();

    static const uint32_t firstColours[6] = {0xff5dc14bu, 0xff9a9a9au, 0xff807da5u,
                                             0xffcab955u, 0xff96aca8u, 0xffcca489u};
    for (int i = 0; i < maxParts; ++i) {
        if (i < 6) {
            partColours[i] = firstColours[i];
        } else {
            // A grey ramp from 196 in steps of 4, held at 252 for the last parts.
            const uint32_t g = static_cast<uint32_t>(qMin(196 + 4 * (i - 6), 252));
            partColours[i] = 0xff000000u | (g << 16) | (g << 8) | g;
        }
        partVisible[i] = true;
        partDisplayLists[i].part = i;
    }
    for (bool& v : termsVisible)
        v = true;
    for (bool& v : monitorTypesVisible)
        v = true;
    for (int f = 0; f < kyFIELD_COUNT; ++f) {
        userMinimum[f] = 0.0f;
        userMaximum[f] = 6.0f;
        binaryThreshold[f] = 0.04f;
    }

    m_legendFont = new QFont(QStringLiteral("Arial"), 14, QFont::Bold);
    m_mainFont = new QFont(QStringLiteral("Arial"), 14, QFont::Bold);
    m_mainFontMetrics = new QFontMetrics(*m_mainFont);

    valueLabel = makeLabel();

    const QColor background = m_view ? m_view->palette().color(QPalette::Window) : QColor(Qt::white);
    holeLegendLabel = new QLabel(m_view);
    holeLegendLabel->setGeometry(60, 80, 140, 336);
    holeLegendLabel->setFrameStyle(QFrame::Box);
    holeLegendLabel->setStyleSheet(QStringLiteral("background-color: %1;").arg(background.name()));
    holeLegendLabel->hide();
    resultLegendLabel = new QLabel(m_view);
    resultLegendLabel->setGeometry(60, 80, 120, 336);
    resultLegendLabel->setFrameStyle(QFrame::Box);
    resultLegendLabel->setStyleSheet(QStringLiteral("background-color: %1;").arg(background.name()));
    resultLegendLabel->hide();
}

QLabel* kyGlScene::makeLabel() const
{
    QLabel* label = new QLabel(m_view);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    label->setFrameStyle(QFrame::StyledPanel);
    label->setFont(*m_mainFont);
    label->hide();
    return label;
}

kyGlScene::~kyGlScene()
{
    for (int i = 0; i < maxParts; ++i) {
        delete partMeshes[i];
        partMeshes[i] = nullptr;
    }
    delete markerSphere;
    markerSphere = nullptr;
    delete ballSphere;
    ballSphere = nullptr;
    fixtureLibrary.clear();
    for (kyPartLineObject& line : partLineObjects)
        delete line.line;
    partLineObjects.clear();
    qDeleteAll(holes);
    holes.clear();
    qDeleteAll(stages);
    stages.clear();
    qDeleteAll(displayObjects);
    displayObjects.clear();
    qDeleteAll(secondDisplayObjects);
    secondDisplayObjects.clear();
    delete valueLabel;
    qDeleteAll(monitorLabels);
    qDeleteAll(fasteningInfoLabels);
    delete holeLegendLabel;
    delete resultLegendLabel;
    delete m_mainFontMetrics;
    delete m_mainFont;
    delete m_legendFont;
    diameterGroups.clear();
    fixtureShapes.clear();
}

void kyGlScene::boundingBox(kyBox3d& out)
{
    out = sceneBox;
}

kyBox3d& kyGlScene::updateBoundingBox(kyBox3d& out)
{
    out.makeEmpty();
    for (int i = maxParts - 1; i >= 0; --i) {
        if (!partMeshes[i] || !partVisible[i])
            continue;
        const kyBox3d& b = partMeshes[i]->box;
        if (!b.isValid())
            continue;
        out.extend(b.min);
        out.extend(b.max);
    }
    return out;
}

QString kyGlScene::getPartName(int index) const
{
    if (index < 0 || index >= project.partCount || index >= maxParts)
        return QString();
    return project.partNames[index];
}

void kyGlScene::appendStage(kyStage* stage)
{
    if (stage)
        stages.append(stage);
}

void kyGlScene::updateLabelStyle()
{
    delete m_mainFontMetrics;
    m_mainFontMetrics = new QFontMetrics(*m_mainFont);
    const QString colourName = QColor::fromRgb(fontColour & 0xffffffu).name();
    const QString style =
        QStringLiteral("QLabel { background-color : white ; color : ") + colourName + QStringLiteral(" }");
    QList<QLabel*> labels = monitorLabels;
    labels += fasteningInfoLabels;
    labels.append(valueLabel);
    const int extra = static_cast<int>(std::lround(m_mainFont->pointSizeF()));
    for (QLabel* label : labels) {
        if (!label)
            continue;
        label->setFont(*m_mainFont);
        label->setStyleSheet(style);
        const QRect r = m_mainFontMetrics->boundingRect(label->text());
        label->setMinimumWidth(r.width() + extra);
        label->setMinimumHeight(r.height());
    }
}

void kyGlScene::createMonitorPointLabels()
{
    for (int i = 0; i < monitorPoints.count(); ++i)
        monitorLabels.append(makeLabel());
}

int kyGlScene::pickTermAtRay(const kyV3d&, const kyV3d&)
{
    return -1;
}
