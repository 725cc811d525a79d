/*
 * Draws a project's parts, line geometry and result colours with fixed-function OpenGL, then lays
 * legends and text labels over them as Qt widgets. A frame enters at draw(), which prepares the
 * geometry, sends the opaque and then the see-through meshes through drawPartMesh(), and calls
 * virtual hooks that a derived scene fills in. Results travel separately: colourPartByResult()
 * chooses a range, asks resultValueAt() for values and has them painted into the mesh, where the
 * next frame picks them up. The part display lists join both paths, since partSeeThrough() reads
 * them to decide which parts turn translucent. Meshes, visibility, colours and lists share one
 * part index below maxParts, and a mesh slot may be null.
 */
#include "kyGlScene.h"

#include "kyFixtureShapes.h"
#include "kyResultColouring.h"
#include "kyGlFunctions.h"
#include "kyGlGeoLine.h"
#include "kyGlSphere.h"
#include "kyGlStl.h"
#include "kyGlWidget.h"

#include "common/kyNumberText.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QOpenGLFunctions_1_1>
#include <QImage>

#include <cmath>

// monitorPoints is declared before m_view, so it receives the scene pointer while the view and the
// fonts are still unset; its constructor must not use them.
kyGlScene::kyGlScene(kyGlWidget* view)
    : kyGlGeo(TRIANGLES), monitorPoints(this), m_view(view)
{
    setObjectName("kyGlScene");
    sceneBox.makeEmpty();

    // ARGB values with full alpha: 0xff5dc14b is red 93, green 193, blue 75.
    static const uint32_t firstColours[6] = {0xff5dc14bu, 0xff9a9a9au, 0xff807da5u,
                                             0xffcab955u, 0xff96aca8u, 0xffcca489u};
    for (int i = 0; i < maxParts; ++i) {
        if (i < 6) {
            partColours[i] = firstColours[i];
        } else {
            // A grey ramp from 196 in steps of 4, held at 252 for the last parts.
            const uint32_t g = static_cast<uint32_t>(qMin(196 + 4 * (i - 6), 252));
            // The same value goes into red, green and blue. Index 7 gives 196 + 4 = 200, so
            // 0xffc8c8c8; index 20 reaches 196 + 56 = 252, and later parts share that grey.
            partColours[i] = 0xff000000u | (g << 16) | (g << 8) | g;
        }
        partVisible[i] = true;
        // The list carries its own part index, so it must match its place in the array.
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
        userRangeSet[f] = false;
    }

    // The fonts have to exist before the first makeLabel() call, which dereferences m_mainFont.
    m_legendFont = new QFont(QStringLiteral("Arial"), 14, QFont::Bold);
    m_mainFont = new QFont(QStringLiteral("Arial"), 14, QFont::Bold);
    m_mainFontMetrics = new QFontMetrics(*m_mainFont);

    valueLabel = makeLabel();

    // Without a view there is no palette to ask, so the legends fall back to white.
    const QColor background = m_view ? m_view->palette().color(QPalette::Window) : QColor(Qt::white);
    holeLegendLabel = new QLabel(m_view);
    holeLegendLabel->setGeometry(60, 80, 140, 336);
    holeLegendLabel->setFrameStyle(QFrame::Box);
    holeLegendLabel->setStyleSheet(QStringLiteral("background-color: %1;").arg(background.name()));
    holeLegendLabel->hide();
    // Placed at the same corner as the hole legend, so showing both would stack them; draw() hides
    // this one when fasteners are coloured by diameter or force.
    resultLegendLabel = new QLabel(m_view);
    resultLegendLabel->setGeometry(60, 80, 120, 336);
    resultLegendLabel->setFrameStyle(QFrame::Box);
    resultLegendLabel->setStyleSheet(QStringLiteral("background-color: %1;").arg(background.name()));
    resultLegendLabel->hide();
}

// The label starts hidden as a child of the view, and the frame code decides when it appears. A
// stylesheet set later by updateLabelStyle() takes over its background and text colour.
QLabel* kyGlScene::makeLabel() const
{
    QLabel* label = new QLabel(m_view);
    // A plain label does not paint its own background; without this the white palette colour set
    // below would not show and the scene would shine through.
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
    // The list entries are plain structs that do not free their line object, so it is deleted here
    // before the list is cleared.
    for (kyPartLineObject& line : partLineObjects)
        delete line.line;
    partLineObjects.clear();
    // The holes and stages are assembly objects: the assembly scene deletes
    // them in its destructor (a scene without one holds none).
    qDeleteAll(displayObjects);
    displayObjects.clear();
    qDeleteAll(secondDisplayObjects);
    secondDisplayObjects.clear();
    // The labels are children of the view. Deleting them here detaches them from it, which
    // requires the scene to be destroyed before the view; otherwise the view would already have
    // deleted them.
    delete valueLabel;
    qDeleteAll(monitorLabels);
    qDeleteAll(fasteningInfoLabels);
    delete holeLegendLabel;
    delete resultLegendLabel;
    delete m_mainFontMetrics;
    delete m_mainFont;
    delete m_legendFont;
    fixtureShapes.clear();
}

void kyGlScene::boundingBox(kyBox3d& out)
{
    out = sceneBox;
}

// Fills the caller's box and returns the same object; sceneBox is not touched. Boxes spanning 0 to
// 10 and 5 to 20 on an axis give 0 to 20. With no visible mesh the result stays empty, so callers
// should test isValid().
kyBox3d& kyGlScene::updateBoundingBox(kyBox3d& out)
{
    out.makeEmpty();
    for (int i = maxParts - 1; i >= 0; --i) {
        if (!partMeshes[i] || !partVisible[i])
            continue;
        const kyBox3d& b = partMeshes[i]->box;
        // An empty box has no meaningful corners, and extending by them would spoil the union.
        if (!b.isValid())
            continue;
        out.extend(b.min);
        out.extend(b.max);
    }
    return out;
}

QString kyGlScene::getPartName(int index) const
{
    return project.partName(index);
}

// A null stage is dropped, so this method never adds a null entry to the list.
void kyGlScene::appendStage(kyStage* stage)
{
    if (stage)
        stages.append(stage);
}

void kyGlScene::updateLineObjectsColor()
{
    for (const kyPartLineObject& object : partLineObjects)
        if (object.line)
            object.line->setLineColor(&gridColour);
}

// Call this again after changing the main font, the font colour or a label's text, because the
// minimum sizes are computed from the text held at that moment.
void kyGlScene::updateLabelStyle()
{
    // The metrics describe the font as it was when they were built, so they are rebuilt before any
    // text is measured.
    delete m_mainFontMetrics;
    m_mainFontMetrics = new QFontMetrics(*m_mainFont);
    // The mask drops the alpha byte, and name() gives the #rrggbb form a stylesheet accepts:
    // 0xff0000ff becomes #0000ff.
    const QString colourName = QColor::fromRgb(fontColour & 0xffffffu).name();
    const QString style =
        QStringLiteral("QLabel { background-color : white ; color : ") + colourName + QStringLiteral(" }");
    QList<QLabel*> labels = monitorLabels;
    labels += fasteningInfoLabels;
    labels.append(valueLabel);
    // The point size serves as horizontal padding: a text 80 pixels wide in a 14-point font gets a
    // minimum width of 94.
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

// Appends without clearing: with three monitor points a second call takes the list from three
// labels to six.
void kyGlScene::createMonitorPointLabels()
{
    for (int i = 0; i < monitorPoints.count(); ++i)
        monitorLabels.append(makeLabel());
}

int kyGlScene::pickTermAtRay(const kyV3d&, const kyV3d&)
{
    return -1;
}

// The frame: the part pass, the line objects, the hooks of the assembly scene
// (glyphs, holes, overlays) and the 2-D overlay with the legends and labels.

QString kyGlScene::fieldName(int field)
{
    // Field 7 is the length of the displacement and field 8 its tangential part.
    static const char* const names[12] = {"Gap",    "InGap",    "RelTangDisp", "DisplX",
                                          "DisplY", "DisplZ",   "DisplN",      "DisplAbs",
                                          "DisplT", "Pressure", "Force T",     "Force N"};
    return (field >= 0 && field < 12) ? QString::fromLatin1(names[field]) : QString();
}

// Paints the numbers onto a fresh copy of the colour bar at each call. A bar that cannot be loaded
// comes back as a null image without any painting.
QImage kyGlScene::legendImage(float minimum, float maximum, int precision)
{
    QImage image(QStringLiteral(":/gapcolor_vert.png"));
    if (image.isNull())
        return image;
    // QPainter cannot draw on some formats an image file may load as, such as indexed colour, so
    // the bar is converted first.
    image = image.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(legendFont());
    const QStringList texts = legendTexts(minimum, maximum, precision);
    // The y value is the text baseline: the six numbers sit at 19, 82, 145, 208, 271 and 334,
    // which fits the 336-pixel height of the legend labels.
    for (int k = 0; k < texts.size(); ++k)
        painter.drawText(QPointF(32, 19 + 63 * k), texts.at(k));
    return image;
}

QStringList kyGlScene::legendTexts(float minimum, float maximum, int precision)
{
    QStringList out;
    // Five equal steps downwards: for 0 to 6 with one decimal the values are 6.0, 4.8, 3.6, 2.4,
    // 1.2 and 0.0, before the locale's decimal sign is applied.
    for (int k = 0; k <= 5; ++k)
        out << kyShownNumber(minimum + (5 - k) * double(maximum - minimum) / 5.0, 'f', precision);
    return out;
}

bool kyGlScene::holeSizeHidden(float) const
{
    return false;
}

void kyGlScene::setDiameterGroupShown(int g, bool shown)
{
    if (g >= 0 && g < diameterGroupsVisible.size())
        diameterGroupsVisible[g] = shown;
}

// Expects non-null positions, which draw() checks beforehand. The mesh arrays are client-side
// pointers, so they must stay alive and unmoved until the draw calls here have returned.
void kyGlScene::drawPartMesh(QOpenGLFunctions_1_1* f, kyGlStl& mesh, int flags, bool separateJunction,
                             bool seeThrough, uint32_t colour)
{
    mesh.setDrawFlags(flags);
    // A non-zero cullMode shows back faces too; two-sided lighting below then lights them with
    // reversed normals.
    if (cullMode != 0)
        f->glDisable(GL_CULL_FACE);
    else
        f->glEnable(GL_CULL_FACE);
    const GLfloat white[4] = {1, 1, 1, 1};
    f->glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    f->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mesh.specularColor);
    f->glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    f->glDisable(GL_TEXTURE_2D);
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
    f->glEnableClientState(GL_NORMAL_ARRAY);
    f->glNormalPointer(GL_FLOAT, 0, mesh.normals);
    // With the colour array off, the black set next applies to the lines and points.
    f->glDisableClientState(GL_COLOR_ARRAY);
    f->glColor3f(0, 0, 0);
    // Lighting is switched off because lit geometry would ignore the plain black. A subset's size
    // already counts indices, while lineCount counts lines: 10 lines need 20 indices.
    if ((flags & LINES) && mesh.lineIndices) {
        f->glDisable(GL_LIGHTING);
        if (mesh.subsetFlag)
            f->glDrawElements(GL_LINES, mesh.lineSubset.size(), GL_UNSIGNED_INT, mesh.lineSubset.constData());
        else
            f->glDrawElements(GL_LINES, 2 * mesh.lineCount, GL_UNSIGNED_INT, mesh.lineIndices);
        f->glEnable(GL_LIGHTING);
    }
    if (flags & POINTS) {
        f->glDisable(GL_LIGHTING);
        if (mesh.subsetFlag)
            f->glDrawElements(GL_POINTS, mesh.pointSubset.size(), GL_UNSIGNED_INT, mesh.pointSubset.constData());
        else
            f->glDrawArrays(GL_POINTS, 0, mesh.vertexCount);
        f->glEnable(GL_LIGHTING);
    }
    if (flags & TRIANGLES) {
        f->glDisable(GL_TEXTURE_2D);
        // The tracked material is chosen before tracking is enabled, because enabling it copies
        // the current colour into the material at once.
        f->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        f->glEnable(GL_COLOR_MATERIAL);
        f->glEnableClientState(GL_NORMAL_ARRAY);
        if (seeThrough) {
            // One plain colour with its alpha for the body and the contact
            // area; the depth buffer is left as the opaque parts wrote it.
            const QColor c = QColor::fromRgba(colour);
            // The colour array is still off, so this one colour covers the whole part. Its alpha
            // of 0.25 reaches blending through the tracked diffuse material: a quarter part
            // colour, three quarters of what lies behind.
            f->glColor4f(float(c.redF()), float(c.greenF()), float(c.blueF()), seeThroughAlpha);
        } else {
            f->glEnableClientState(GL_COLOR_ARRAY);
            f->glColorPointer(3, GL_FLOAT, 0, mesh.vertexColors);
        }
        if (mesh.subsetFlag)
            f->glDrawElements(GL_TRIANGLES, mesh.triangleSubset.size(), GL_UNSIGNED_INT,
                              mesh.triangleSubset.constData());
        else if (mesh.triangleIndices && mesh.triangleCount > 0)
            f->glDrawElements(GL_TRIANGLES, 3 * mesh.triangleCount, GL_UNSIGNED_INT, mesh.triangleIndices);
        // The contact area has its own positions, normals, colours and indices, so the pointers
        // are switched over. It is drawn in full even when a subset limits the body.
        if (mesh.secondaryPositions && mesh.secondaryTriangleIndices && mesh.secondaryTriangleCount > 0) {
            // In the see-through pass draw() has already turned depth writes off for the whole
            // pass. Toggling them here would turn them back on after the first part and let it
            // block the translucent parts that follow.
            const bool keepDepth = separateJunction && !seeThrough;
            if (keepDepth)
                f->glDepthMask(GL_FALSE);
            f->glVertexPointer(3, GL_FLOAT, 0, mesh.secondaryPositions);
            if (!seeThrough)
                f->glColorPointer(3, GL_FLOAT, 0, mesh.secondaryColors);
            f->glNormalPointer(GL_FLOAT, 0, mesh.secondaryNormals);
            f->glDrawElements(GL_TRIANGLES, 3 * mesh.secondaryTriangleCount, GL_UNSIGNED_INT,
                              mesh.secondaryTriangleIndices);
            if (keepDepth)
                f->glDepthMask(GL_TRUE);
        }
        f->glDisable(GL_COLOR_MATERIAL);
        // An enabled colour array would override later glColor calls, so it is switched off before
        // the normal lines and the next objects.
        f->glDisableClientState(GL_COLOR_ARRAY);
        f->glEnable(GL_TEXTURE_2D);
    }
    mesh.drawNormalLines();
}

void kyGlScene::draw()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    // Runs before the mesh table is read, because a derived scene may create the meshes here.
    prepareDrawing();
    const int flags = drawFlags();
    const bool separateJunction = m_view && m_view->separateJunction;

    // 1. Parts, last to first; the body shows its vertex colours, the contact
    // area its result colours. While results are shown on the contact area of
    // some part, the parts that show none would hide them from most sides
    // (the upper plate lies over the coloured face): those are drawn after
    // the others, see-through, in their plain colour. A see-through part's
    // contact area lies in the plane of the coloured face it touches; without
    // depth writes it would win that face's pixels by the rounding of each
    // triangle (triangles and stripes of a second layer of its colour). Its
    // faces are therefore pushed a few depth steps back: where they meet an
    // opaque face they stay behind it everywhere, and elsewhere they are
    // drawn as before.
    bool seeThrough[maxParts];
    bool anySeeThrough = false;
    // The inner assignment stores the part's flag and the outer one collects it, so the second
    // pass runs only if some part needs it. The flags are fixed before drawing, which keeps both
    // passes in agreement.
    for (int i = 0; i < maxParts; ++i)
        anySeeThrough |= seeThrough[i] = partSeeThrough(i);
    for (int pass = 0; pass < (anySeeThrough ? 2 : 1); ++pass) {
        const bool translucent = pass == 1;
        if (translucent) {
            f->glEnable(GL_BLEND);
            f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            f->glDepthMask(GL_FALSE);
            f->glEnable(GL_POLYGON_OFFSET_FILL);
            f->glPolygonOffset(1.0f, 4.0f);
        }
        for (int i = maxParts - 1; i >= 0; --i) {
            kyGlStl* mesh = partMeshes[i];
            // Comparing the flag with the pass puts a drawable part into exactly one of the two
            // passes.
            if (!mesh || !partVisible[i] || !mesh->positions || seeThrough[i] != translucent)
                continue;
            drawPartMesh(f, *mesh, flags, separateJunction, translucent, partColour(i));
        }
        // Restores depth writes, blending and offset for the lines, glyphs and holes that follow;
        // with the depth mask left off, those would no longer hide one another correctly.
        if (translucent) {
            f->glPolygonOffset(0.0f, 0.0f);
            f->glDisable(GL_POLYGON_OFFSET_FILL);
            f->glDepthMask(GL_TRUE);
            f->glDisable(GL_BLEND);
        }
    }

    // 2. Line objects of visible parts.
    for (const kyPartLineObject& line : partLineObjects)
        if (line.line && line.part >= 0 && line.part < maxParts && partVisible[line.part])
            line.line->draw();

    // 3. Glyphs of the current stage, with the diameter or force range of
    // their colouring ((0, 0) without a stage).
    float range[2] = {0.0f, 0.0f};
    // The hook writes the range that the fastener legend below is labelled with, so it must run
    // before the overlay.
    drawStageTerms(range);

    // 4. Holes.
    drawHoles();

    // 5. Overlays of nets, grid, external-solver points and monitor points.
    if (shownCalcNet != -1)
        drawNetNodes();
    if (coordinateGridShown)
        drawCoordinateGrid();
    if (projectedPointsShown)
        drawProjectedPoints();
    drawMonitorPoints();

    // 6-9. Balls, stencils, further display objects, hole colouring.
    if (m_view && m_view->ballsFlag)
        for (kyGlGeo* g : displayObjects)
            if (g)
                g->draw();
    drawStencils();
    for (kyGlGeo* g : secondDisplayObjects)
        if (g)
            g->draw();
    drawTestView();
    drawHoleMeasure();

    // 10-17. The 2-D overlay.
    if (!m_view)
        return;
    // Must be paired with endOverlay2d() at the end; the return for a missing view comes before
    // it, and no return may be added in between.
    m_view->beginOverlay2d();
    if (m_view->vectorFlag)
        drawDisplacementArrows();
    // Set first from its own flag, then overruled below when the fastener legend takes the same
    // place.
    resultLegendLabel->setVisible(legendShown);
    if (colourFastenersByDiameter || colourFastenersByForce) {
        const QImage legend = legendImage(range[0], range[1], 0);
        holeLegendLabel->setPixmap(QPixmap::fromImage(legend));
        holeLegendLabel->show();
        resultLegendLabel->hide();
    } else {
        holeLegendLabel->setVisible(holeColouring != 3);
    }
    if (fasteningInfoShown) {
        updateFasteningInfoLabels();
    } else {
        // These labels are deleted when the display is off, so updateFasteningInfoLabels() starts
        // from an empty list when it is switched on again. The monitor labels below are only
        // hidden and keep their places.
        for (QLabel* label : fasteningInfoLabels) {
            label->hide();
            delete label;
        }
        fasteningInfoLabels.clear();
    }
    if (monitorPointsShown) {
        updateMonitorLabels();
    } else {
        for (QLabel* label : monitorLabels)
            label->hide();
    }
    // The point explorer's one label, where the last click was; none when
    // that click met no part (its text emptied) or another tool is on.
    if (editMode == 5 && !infoText.isEmpty()) {
        const QRect r = mainFontMetrics().boundingRect(infoText);
        const int p = int(std::lround(mainFont().pointSizeF()));
        valueLabel->setGeometry(int(infoTextPosition[0]), int(infoTextPosition[1]), r.width() + p, r.height());
        valueLabel->setText(infoText);
        valueLabel->show();
    } else {
        valueLabel->hide();
    }
    m_view->endOverlay2d();
}

// The alpha byte is forced to ff, so a stored colour without alpha still comes out opaque; an
// index outside the table gives mid grey.
uint32_t kyGlScene::partColour(int part) const
{
    return (part >= 0 && part < maxParts) ? (partColours[part] | 0xff000000u) : 0xff808080u;
}

void kyGlScene::addPartDisplayItem(int part, int other)
{
    if (part < 0 || part >= maxParts)
        return;
    QVector<int>& items = partDisplayLists[part].items;
    if (!items.contains(other))
        items.append(other);
}

// The contact area goes plain even if other items remain in the list; recolourParts() brings back
// the colours for those.
bool kyGlScene::removePartDisplayItem(int part, int other)
{
    if (part < 0 || part >= maxParts)
        return false;
    QVector<int>& items = partDisplayLists[part].items;
    const int at = items.indexOf(other);
    if (at < 0)
        return false;
    items.remove(at);
    if (partMeshes[part])
        partMeshes[part]->setSecondaryColors(QColor::fromRgba(partColour(part)));
    return true;
}

void kyGlScene::paintPartsPlainColour()
{
    for (int i = 0; i < maxParts; ++i)
        if (partMeshes[i] && partMeshes[i]->secondaryColors)
            partMeshes[i]->setSecondaryColors(QColor::fromRgba(partColour(i)));
}

// Returns false and leaves the value unwritten, so callers must test the result before using it.
bool kyGlScene::resultValueAt(int, const QVector<int>&, const kyV3d&, int, int, float&)
{
    return false;
}

void kyGlScene::globalFieldRange(int, float& minimum, float& maximum)
{
    minimum = maximum = 0.0f;
}

void kyGlScene::localFieldRange(int, float& minimum, float& maximum)
{
    minimum = maximum = 0.0f;
}

void kyGlScene::updateTermFieldValues(int, const QVector<int>&)
{
}

// Also accepts a part without a mesh: the colouring is skipped, but the term values are still
// refreshed and the call returns true.
bool kyGlScene::colourPartByResult(int part, const QVector<int>& parts)
{
    if (part < 0 || part >= project.partCount || part >= maxParts)
        return false;
    kyGlStl* mesh = partMeshes[part];
    if (mesh) {
        kyResultColouring colouring;
        colouring.textureMode = textureMode;
        colouring.partColour = partColour(part);
        // The range and threshold are looked up only when a field is shown. User scaling keeps the
        // stored limits, while the other two modes replace lo and hi through the hooks.
        if (textureMode != kyTEXTURE_NONE) {
            const int f = displayedField;
            float lo = userMinimum[f], hi = userMaximum[f];
            if (scaleMode == kySCALE_GLOBAL)
                globalFieldRange(f, lo, hi);
            else if (scaleMode == kySCALE_LOCAL)
                localFieldRange(f, lo, hi);
            colouring.setRange(lo, hi);
            colouring.threshold = binaryThreshold[f];
        }
        // The vertex index handed on is the contact-area vertex 3t + k, the set
        // the per-part vertex maps of the nets must be built over.
        colouring.paintSecondary(*mesh, [this, part, &parts](int vertex, const kyV3d& model, float& v) {
            return resultValueAt(part, parts, model, displayedField, vertex, v);
        });
    }
    updateTermFieldValues(part, parts);
    if (mesh)
        mesh->texture.updateImage();
    return true;
}

// Takes a range once per field: after success the flag is set and further calls return false.
// Fields from kyFIELD_MEAN_FORCE on are refused.
bool kyGlScene::adoptUserRange(int field)
{
    if (field < 0 || field >= kyFIELD_MEAN_FORCE || userRangeSet[field])
        return false;
    float lo = 0.0f, hi = 0.0f;
    globalFieldRange(field, lo, hi);
    // Without values the range comes back empty (minimum above maximum).
    const float far = 1e8f;
    // The tests are written as negations so that NaN, for which every such comparison is false, is
    // refused too. A single value (lo equal to hi) passes; limits at or beyond 1e8 in size do not.
    if (!(lo <= hi) || !(lo > -far) || !(hi < far))
        return false;
    userMinimum[field] = lo;
    userMaximum[field] = hi;
    userRangeSet[field] = true;
    return true;
}

// If part 0 lists part 1 and part 1 lists nothing, part 1 is see-through and part 0 opaque. Hiding
// part 0 makes part 1 opaque again. The part's own visibility is not tested here; draw() does
// that.
bool kyGlScene::partSeeThrough(int part) const
{
    if (part < 0 || part >= maxParts || textureMode == kyTEXTURE_NONE || !partDisplayLists[part].items.isEmpty())
        return false;
    for (int i = 0; i < maxParts; ++i)
        if (i != part && partVisible[i] && partMeshes[i] && !partDisplayLists[i].items.isEmpty())
            return true;
    return false;
}

void kyGlScene::recolourParts()
{
    for (int i = 0; i < maxParts && i < project.partCount; ++i) {
        // Holds its own copy of the list, so the reference passed on stays valid even if a hook
        // changes the part's display list meanwhile.
        const QVector<int> items = partDisplayLists[i].items;
        if (!items.isEmpty())
            colourPartByResult(i, items);
    }
}
