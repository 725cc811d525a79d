// Drawing of the assembly scene: the display meshes of the loaded parts, the
// glyphs of the current stage, the hole cones, the net nodes and the grid, and
// the result values that the part colouring reads from the nets.

#include "kyNetScene.h"

#include "kyClampTerm.h"
#include "kyDrillTerm.h"
#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyProbeTerm.h"
#include "kyStage.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyColorScale.h"
#include "common/kyNumberText.h"
#include "common/kyStlMesh.h"
#include "gaps/kyStencil.h"
#include "view3d/kyCamera.h"
#include "view3d/kyFixtureShapes.h"
#include "view3d/kyGlArrow.h"
#include "view3d/kyGlCone.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlLineBox.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Cyclic swap of axes from model to view order: model (1, 2, 3) becomes view (2, 3, 1). It keeps
// lengths and handedness, so distances may be measured on either side of it, but directions may
// not be mixed.
inline kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

} // namespace

// ---- display geometry of an opened project ----

void kyNetScene::prepareDrawing()
{
    // The open builds the part meshes and the nets' vertex maps over their
    // contact vertices; glyphs, hole cones and balls are sized by the scene
    // box and made here when missing.
    if (sceneBox.isValid() && (!fixtureShapes.shapes[0] || !ballSphere)) {
        // The scene box's diagonal sets the glyph size: with a diagonal of 5000 and a holeScale of
        // 1 the shapes are built at 50. shapes[0] stands for the whole set, so the shapes are
        // built once, while the hole markers are made anew whenever either of the two is missing.
        const float diagonal = (sceneBox.max - sceneBox.min).length();
        if (!fixtureShapes.shapes[0])
            fixtureModelsLoaded = buildFixtureShapes(fixtureShapes, 0.01f * diagonal * holeScale);
        createHoleMarkers(holeScale);
    }
}

// ---- glyphs and holes ----

void kyNetScene::drawStageTerms(float range[2])
{
    // Zeroed here as well as in drawTerms, so that the caller gets 0 to 0 and not stale numbers
    // when there is no current stage.
    range[0] = range[1] = 0.0f;
    if (const kyStage* stage = currentStagePtr())
        drawTerms(stage->terms(), range);
}

// Draws one glyph for each term that passes the visibility tests and hands back in range the
// bounds used for colouring, or 0 to 0 when neither colouring is on. With both colourings on,
// force wins twice: its bounds overwrite the diameter's here, and its colour overwrites the
// diameter's in the loop.
void kyNetScene::drawTerms(const QVector<kyThroughConnectionTerm*>& terms, float range[2])
{
    range[0] = range[1] = 0.0f;
    fixtureShapes.boxScale = boxScale;
    float diameterLo = 0.0f, diameterHi = 0.0f, forceLo = 0.0f, forceHi = 0.0f;
    if (colourFastenersByDiameter) {
        diameterRange(diameterLo, diameterHi);
        // The width of the range is a divisor further down, so a flat one is widened: fasteners
        // all of diameter 5 give the range 5 to 5.0001 and land at the low end of the scale.
        if (diameterHi - diameterLo <= 1e-4f)
            diameterHi = diameterLo + 1e-4f;
    }
    if (colourFastenersByForce) {
        forceRange(forceLo, forceHi);
        if (forceHi - forceLo <= 1e-4f)
            forceHi = forceLo + 1e-4f;
    }
    if (colourFastenersByDiameter) {
        range[0] = diameterLo;
        range[1] = diameterHi;
    }
    if (colourFastenersByForce) {
        range[0] = forceLo;
        range[1] = forceHi;
    }
    // The terms of the current stage show their forces by stage position.
    const kyStage* stage = currentStagePtr();
    // The vectors are compared by content. Only when the list is the stage's own does an index in
    // it equal the stage position that shownFastenerForce is asked for; with another list the
    // force kept in the fixture is used.
    const bool stageTerms = stage && terms == stage->terms();
    for (int position = 0; position < terms.size(); ++position) {
        kyThroughConnectionTerm* term = terms.at(position);
        if (!term)
            continue;
        // The kind indexes termsVisible, so a type outside 0 to 6 is turned into -1 and skipped
        // before the lookup.
        const int kind = (term->type >= 0 && term->type <= 6) ? term->type : -1;
        if (kind < 0 || !termsVisible[kind])
            continue;
        // Visibility can also be switched off for a whole prototype: the term is looked up by its
        // name, and a hidden library fixture hides the terms that carry it. A term whose name is
        // not in the library stays visible.
        if (const kyThroughConnectionTerm* proto = fixtureLibrary.findByName(term->name))
            if (const auto* fixture = dynamic_cast<const kyFixtureTerm*>(proto))
                if (!fixture->visible)
                    continue;
        // One visible part is enough to show the term. A term without parts, or with only
        // out-of-range part indices, is not drawn.
        bool anyPartVisible = false;
        for (int p : term->partIndices)
            anyPartVisible = anyPartVisible || (p >= 0 && p < maxParts && partVisible[p]);
        if (!anyPartVisible)
            continue;
        // Later assignments win: plain, then selected, then highlighted, then the diameter or
        // force colour for rivets and fasteners. A coloured fastener therefore shows its value
        // even while highlighted; its selection still reaches the glyph through the separate flag
        // passed below.
        uint32_t colour = term->stateColor(0);
        // Selection counts only for the kind the current mode picks, so a clamp that is still
        // marked selected looks unselected while probes are being picked.
        const bool eligible = (selectionMode == 4 && kind == kyTERM_CLAMP)
                              || (selectionMode == 3 && kind == kyTERM_PROBE)
                              || (selectionMode == 2 && (kind == kyTERM_RIVET || kind == kyTERM_FASTENER));
        if (eligible && term->selected)
            colour = term->stateColor(2);
        if (term->highlighted)
            colour = term->stateColor(1);
        if (term->startPositions.isEmpty())
            continue;
        const kyV3d start = term->startPositions.first();
        // A rivet or fastener reaches through its whole hole.
        const kyThroughConnectionTerm* endSource = term;
        const auto* fixture = dynamic_cast<const kyFixtureTerm*>(term);
        if ((kind == kyTERM_RIVET || kind == kyTERM_FASTENER) && fixture) {
            if (const kyHoleTerm* hole = holeAt(fixture->holeIndex))
                endSource = hole;
        }
        if (endSource->endPositions.isEmpty())
            continue;
        // The end comes from the hole when one was found, but the start stays the term's own;
        // hence both lists are checked for emptiness separately.
        kyV3d end = endSource->endPositions.last();
        if ((kind == kyTERM_RIVET || kind == kyTERM_FASTENER) && fixture) {
            if (colourFastenersByDiameter)
                colour = colorScaleArgb((fixture->diameter - diameterLo) / (diameterHi - diameterLo));
            if (colourFastenersByForce) {
                const float force = stageTerms ? shownFastenerForce(position) : fixture->forceN;
                colour = colorScaleArgb((force - forceLo) / (forceHi - forceLo));
            }
        }
        // A glyph shorter than one unit would have no usable direction, so the term's normal
        // supplies it: a start and end 0.5 apart give 0.25 here, and the end moves to start plus
        // normal.
        if ((end - start).squaredLength() < 1.0f)
            end = start + term->normal;
        drawFixtureGlyph(fixtureShapes, kind, start, end, colour, eligible && term->selected,
                         term->treeCurrent);
    }
}

// Draws the cones of the holes that are not covered by a fixture glyph, plus a white box around a
// picked hole. partIndices, partCones and partTransforms run in parallel, one entry for each part
// the hole goes through, and each is bounds-checked because their lengths may differ.
void kyNetScene::drawHoles()
{
    for (kyHoleTerm* hole : holes) {
        if (!hole)
            continue;
        // An installed fixture stands in for its hole as long as its kind is displayed; when that
        // kind is switched off, the hole's cones appear again.
        if (hole->installedFixture) {
            const int k = hole->installedFixture->type;
            if (k >= 0 && k < termKindCount && termsVisible[k])
                continue;
        }
        if (hole->partCones.isEmpty() || !termsVisible[kyTERM_HOLE] || holeSizeHidden(hole->size))
            continue;
        const uint32_t argb = hole->highlighted ? hole->stateColor(1) : hole->stateColor(0);
        const QColor colour = QColor::fromRgba(argb);
        for (int j = 0; j < hole->partIndices.size() && j < hole->partCones.size(); ++j) {
            auto* cone = qobject_cast<kyGlGeoM*>(hole->partCones[j]);
            if (!cone)
                continue;
            // The colour is set before the visibility test, so cones of hidden parts carry the
            // current colour too.
            cone->setColor(colour);
            const int part = hole->partIndices[j];
            if (part < 0 || part >= maxParts || !partVisible[part] || j >= hole->partTransforms.size())
                continue;
            // The matrix is copied afresh from the stored transform on each draw. Without that the
            // small shift along the normal below would add up from frame to frame.
            cone->modelMatrix = hole->partTransforms[j];
            cone->modelMatrix.m[12] -= 1e-4f * hole->normal.x;
            cone->modelMatrix.m[13] -= 1e-4f * hole->normal.y;
            cone->modelMatrix.m[14] -= 1e-4f * hole->normal.z;
            cone->draw();
        }
        // The box is drawn for a hole selected in hole mode or current in the tree, whichever of
        // its parts are visible.
        if (((selectionMode == 1 && hole->selected) || hole->treeCurrent) && !hole->startPositions.isEmpty()) {
            const kyV3d F = hole->startPositions.first(), L = hole->startPositions.last();
            // The box overshoots the hole by 3 percent at both ends: for a hole 100 long, d is 3
            // long and the box measures 106.
            const kyV3d d = (F - L) * 0.03f;
            float radius = 1.0f;
            // Index 0 exists because holes without cones were skipped above. If the first marker
            // is no kyGlCone, the radius stays 1.
            if (auto* cone = qobject_cast<kyGlCone*>(hole->partCones[0]))
                radius = cone->baseRadius;
            kyGlLineBox box;
            if (box.buildBox(toView(F + d), toView(L - d), radius * boxScale)) {
                box.setVertexColors(QColor(255, 255, 255));
                box.draw();
            }
        }
    }
}

// ---- overlays ----

void kyNetScene::drawNetNodes()
{
    if (!netSet || !ballSphere || !sceneBox.isValid())
        return;
    // Display number 0 means the default net, and 1 to netCount mean the nets at 0 to netCount -
    // 1. Other numbers give null and nothing is drawn.
    kyCalcNet* net = shownCalcNet == 0 ? netSet->defaultNet()
                     : (shownCalcNet >= 1 && shownCalcNet <= netSet->netCount()) ? netSet->netAt(shownCalcNet - 1)
                                                                                 : nullptr;
    if (!net)
        return;
    QColor colour = netColour;
    colour.setAlpha(120);
    ballSphere->setColor(colour);
    // The one ball is shared with the stencil points, so its radius is remembered here and put
    // back after the loop. An early return added in between would leave the wrong size behind.
    const float old = ballSphere->radius;
    // The radius is one percent of the box diagonal times netNodeScale: a diagonal of 5000 at
    // scale 1 gives 50.
    ballSphere->setRadius((sceneBox.max - sceneBox.min).length() * 0.01f * netNodeScale);
    for (int n : net->nodes) {
        if (n < 0 || n >= complexNodes.size())
            continue;
        ballSphere->setTranslation(toView(complexNodes.at(n).position));
        ballSphere->draw();
    }
    ballSphere->setRadius(old);
}

void kyNetScene::drawCoordinateGrid()
{
    for (const kyGridLine& line : gridLines)
        for (kyGlGeoLine* shape : line.shapes)
            if (shape)
                shape->draw();
}

// ---- result values for the part colouring ----

bool kyNetScene::resultValueAt(int part, const QVector<int>& parts, const kyV3d& modelPoint, int field,
                               int vertex, float& value)
{
    return findGapAtPoint(part, parts, modelPoint, field, &value, vertex);
}

void kyNetScene::globalFieldRange(int field, float& minimum, float& maximum)
{
    minimum = minGapInNets(field);
    maximum = maxGapInNets(field);
}

// The field number is ignored: the two calls below take none, so the caller cannot ask for the
// range of another field here.
void kyNetScene::localFieldRange(int, float& minimum, float& maximum)
{
    minimum = minOfShownField();
    maximum = maxOfShownField();
}

// Finds the value of a term on the part of the given call. It returns false, leaving value
// untouched, when the term's type holds no value or the term does not reach the part;
// refreshTermValues relies on value being untouched then.
bool kyNetScene::termValueAt(const kyThroughConnectionTerm& term, const TermValueCall& call, float& value) const
{
    // Black-fix terms and holes hold no displayed value.
    if (term.type == kyTERM_BLACKFIX || term.type == kyTERM_HOLE)
        return false;
    const int part = call.part;
    const QVector<int>& parts = call.parts;
    // startPositions runs parallel to partIndices, so the index of the part also picks the point
    // where the term meets it.
    const int e = term.partIndices.indexOf(part);
    if (e < 0 || e >= term.startPositions.size())
        return false;
    const kyCalcNet* current = netSet ? netSet->currentNet() : nullptr;
    const int n = current ? current->index() : 0;
    const int f = call.field;
    // Clamps and probes know their node in each net, so their value is read directly from the
    // node's first sub-area that belongs to the current net. If there is none, the search by
    // position below takes over.
    if (term.type == kyTERM_CLAMP || term.type == kyTERM_PROBE) {
        const int node = term.netLocations.value(n, -1);
        if (node >= 0 && node < complexNodes.size()) {
            for (int s : complexNodes.at(node).subAreas) {
                if (s < 0 || s >= subAreas.size() || !current || !current->subAreas.contains(s))
                    continue;
                value = subAreas.at(s).fieldValue(part, parts, f);
                return true;
            }
        }
    }
    // The result of the lookup is not examined, so value gets a definite start. From here on the
    // term counts as having a value on this part.
    value = 0.0f;
    findGapAtPoint(part, parts, term.startPositions.at(e), f, &value, -1);
    return true;
}

namespace {

// The value lands in a different member for each class; a term of some other class is left as it
// is.
void storeTermValue(kyThroughConnectionTerm& term, float value)
{
    if (auto* fixture = dynamic_cast<kyFixtureTerm*>(&term)) {
        // Beside the fixture's own pressure, which the records keep.
        fixture->displayedValue = value;
    } else if (auto* clamp = dynamic_cast<kyClampTerm*>(&term)) {
        clamp->result = value;
    } else if (auto* probe = dynamic_cast<kyProbeTerm*>(&term)) {
        probe->result = value;
    }
}

} // namespace

// Records the call for its part, then stores the values of the current stage's terms that reach
// the part. When several parts are coloured in turn, a term joining them keeps the value of the
// last call, which is why the order of the calls is kept.
void kyNetScene::updateTermFieldValues(int part, const QVector<int>& parts)
{
    // The call is kept, the last one for each part, in the order of the
    // calls: refreshTermValues replays them for a term whose value is not
    // of the results held.
    for (int i = 0; i < m_termValueCalls.size(); ++i)
        if (m_termValueCalls.at(i).part == part) {
            // Stopping at the first match is enough: each append follows this removal, so a part
            // has at most one entry. Removing and appending, rather than overwriting, moves the
            // part to the end of the order.
            m_termValueCalls.remove(i);
            break;
        }
    TermValueCall call;
    call.part = part;
    call.parts = parts;
    call.field = displayedField;
    // Recorded before the stage and the nets are checked, so that a call made while either is
    // missing can still be replayed later.
    m_termValueCalls.append(call);
    kyStage* stage = currentStagePtr();
    if (!stage || !netSet)
        return;
    const quint64 stamp = netSet->resultsStamp();
    for (kyThroughConnectionTerm* term : stage->terms()) {
        float value = 0.0f;
        if (!term || !termValueAt(*term, call, value))
            continue;
        storeTermValue(*term, value);
        // The stamp ties the value to the results it was read from; refreshTermValues skips terms
        // whose stamp is still current.
        term->valueStamp = stamp;
    }
}

// Brings the clamps and probes of the current stage up to date by replaying the recorded calls.
// Terms of other kinds are not touched, nor are those already stamped with the current results.
void kyNetScene::refreshTermValues()
{
    kyStage* stage = currentStagePtr();
    if (!stage || !netSet)
        return;
    const quint64 stamp = netSet->resultsStamp();
    for (kyThroughConnectionTerm* term : stage->terms()) {
        if (!term || term->valueStamp == stamp || (term->type != kyTERM_CLAMP && term->type != kyTERM_PROBE))
            continue;
        // What the display's last colouring gave the term, had it been
        // there: the last of its calls that reaches one of its parts.
        bool found = false;
        float value = 0.0f;
        // termValueAt must stand on the left of the ||: it then runs for every call, and the last
        // one that succeeds decides the value. With found first, the replay would stop changing
        // the value after the first success.
        for (const TermValueCall& call : m_termValueCalls)
            found = termValueAt(*term, call, value) || found;
        storeTermValue(*term, found ? value : kyThroughConnectionTerm::notComputed);
        // Stamped even when no call reached the term, so it is not searched for again until the
        // results change.
        term->valueStamp = stamp;
    }
}

// ---- fastening-info labels ----

namespace {

// The labels' numbers in the user's locale's form ("7,50" under German),
// each as printf's "%5.2f" would line it up.
QString f52(float v)
{
    return kyShownNumber(double(v), 5, 'f', 2);
}

// Three "%5.2f" numbers after a name: " Pos=( 7.50 67.50  0.00)" ("( 7,50
// 67,50  0,00)" under German: a blank parts them, as no number holds one).
QString triple(const char* name, float a, float b, float c)
{
    return QLatin1String(name) + QStringLiteral("=(") + f52(a) + QLatin1Char(' ') + f52(b) + QLatin1Char(' ') + f52(c)
           + QLatin1Char(')');
}

// " ForceX=... ForceY=... ForceZ=..." of a force.
QString forceParts(float x, float y, float z)
{
    return QStringLiteral(" ForceX=") + f52(x) + QStringLiteral(" ForceY=") + f52(y) + QStringLiteral(" ForceZ=")
           + f52(z);
}

} // namespace

// Rewrites the text and place of the labels beside the current stage's terms. Each label is put
// together from pieces switched on by bits of the term's fieldMask, apart from a probe's result,
// which needs no bit.
void kyNetScene::updateFasteningInfoLabels()
{
    // Must come before the texts are built, since a probe's result is printed from the member that
    // this call refreshes.
    refreshTermValues();
    const kyStage* stage = currentStagePtr();
    const QVector<kyThroughConnectionTerm*> terms = stage ? stage->terms() : QVector<kyThroughConnectionTerm*>();
    if (fasteningInfoLabels.size() != terms.size()) {
        for (QLabel* label : fasteningInfoLabels) {
            label->hide();
            delete label;
        }
        fasteningInfoLabels.clear();
    }
    if (!view())
        return;
    kyCamera& camera = view()->camera();
    // Numbers from 12 up get an empty name, so that their values are printed after a bare equals
    // sign.
    const QString field = displayedField < 12 ? fieldName(displayedField) : QString();
    for (int i = 0; i < terms.size(); ++i) {
        const kyThroughConnectionTerm* term = terms.at(i);
        if (!term || term->type < 0 || term->type >= termKindCount || !termsVisible[term->type])
            continue;
        const int kind = term->type;
        const bool inHole = kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL;
        const auto* fixture = dynamic_cast<const kyFixtureTerm*>(term);
        const kyThroughConnectionTerm* source = term;
        // Sign for the printed forces, making them relative to the hole's normal. With normal (0,
        // 0, 1), a fixture from z = 10 to z = 0 gives a product of 10 and keeps s at 1; one from 0
        // to 10 gives -10 and flips it.
        float s = 0.0f;
        kyV3d normal = term->normal;
        if (inHole && fixture) {
            const kyHoleTerm* hole = holeAt(fixture->holeIndex);
            if (!hole)
                continue;
            // The hole supplies position and normal for whatever sits in it, so the label stays at
            // the hole's first point and not at the fixture's own.
            source = hole;
            normal = hole->normal;
            s = 1.0f;
            if (!term->startPositions.isEmpty() && !term->endPositions.isEmpty()
                && normal.dot(term->startPositions.first() - term->endPositions.last()) < 0.0f)
                s = -1.0f;
        }
        if (source->startPositions.isEmpty())
            continue;
        // The label hangs at the first start position, while the printed position is that of the
        // part slot being drawn, falling back to the first when the slot is out of range.
        const kyV3d anchor = toView(source->startPositions.first());
        const kyV3d shown =
            source->startPositions.value(term->drawPartSlot, source->startPositions.first());
        double sx = 0.0, sy = 0.0;
        if (!camera.projectPoint(kyV3dDouble(anchor.x, anchor.y, anchor.z), sx, sy))
            continue;
        const uint32_t mask = term->fieldMask;
        QString text;
        if (kind == kyTERM_PROBE) {
            const float r = static_cast<const kyProbeTerm*>(term)->result;
            // Prints only results strictly within 3.4e38 on either side of zero; a NaN fails both
            // comparisons and is left out as well.
            if (r > -3.4e38f && r < 3.4e38f)
                text += field + QStringLiteral("=") + kyShownNumber(double(r), 'f', 6);
        }
        if (inHole && fixture) {
            if (mask & 0x8) {
                if (kind == kyTERM_DRILL) {
                    text += QStringLiteral(" ForceN=");
                    if (const auto* drill = dynamic_cast<const kyDrillTerm*>(term))
                        for (float v : drill->partForces)
                            text += kyShownNumber(double(s * v), 'f', 2) + QStringLiteral("; ");
                } else if (solveSettings.stiffness == 0.0f) {
                    text += QStringLiteral(" ForceN=") + f52(s * fixture->forceN);
                } else {
                    // The conversion to int cuts off the decimals, so 812.9 is shown as F=812. The
                    // loop index is valid as a stage position because the terms were taken from
                    // the stage itself.
                    text += QString::asprintf("F=%d", int(shownFastenerForce(i)));
                }
            }
            if (mask & 0x400)
                text += forceParts(s * fixture->force.x, s * fixture->force.y, s * fixture->force.z);
            if (mask & 0x800)
                text += field + QStringLiteral("=") + kyShownNumber(double(fixture->displayedValue), 'f', 6);
        }
        if (kind == kyTERM_CLAMP) {
            // The static cast rests on the type number alone: a term marked as a clamp must be a
            // kyClampTerm, as one marked as a probe must be a kyProbeTerm above.
            const auto* clamp = static_cast<const kyClampTerm*>(term);
            if (mask & 0x200) {
                text += QStringLiteral(" ForceN=");
                // One length for each force the clamp holds, closed by a semicolon. Lengths have
                // no sign, unlike the fixtures' forces.
                for (const kyV3d& f : clamp->forces)
                    text += kyShownNumber(double(f.length()), 'f', 2) + QStringLiteral("; ");
            }
            if (mask & 0x400)
                for (const kyV3d& f : clamp->forces)
                    text += forceParts(f.x, f.y, f.z);
        }
        if (mask & 0x10)
            text += triple(" Pos", shown.x, shown.y, shown.z);
        if (mask & 0x20)
            text += triple(" Normal", normal.x, normal.y, normal.z);
        if (mask & 0x40)
            text += QStringLiteral(" Name=") + term->name;

        QLabel* label = nullptr;
        if (i < fasteningInfoLabels.size()) {
            label = fasteningInfoLabels.at(i);
        } else {
            label = new QLabel(view());
            // A child widget does not paint its background by itself; without this the white set
            // in the palette would not show and the text would stand directly on the scene.
            label->setAutoFillBackground(true);
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, Qt::white);
            label->setPalette(palette);
            label->setFrameStyle(QFrame::StyledPanel);
            label->setFont(mainFont());
            fasteningInfoLabels.append(label);
            label->show();
        }
        const QRect r = mainFontMetrics().boundingRect(text);
        // The font's point size, rounded, serves as spare width, so that the frame does not crowd
        // the text.
        const int p = int(std::lround(mainFont().pointSizeF()));
        label->setGeometry(int(sx), int(sy), r.width() + p, r.height());
        label->setText(text);
    }
}

// ---- hole colouring and result arrows ----

namespace {

// Takes away the component of d along n, which must have length 1: d = (3, 4, 5) with n = (0, 0,
// 1) leaves (3, 4, 0).
kyV3d tangentialPart(const kyV3d& d, const kyV3d& n)
{
    return d - n * d.dot(n);
}

} // namespace

// Walks the holes of the current net and calls visit with one measure for each usable layer.
// holeMeasureRange and drawHoleMeasure both go through here, so the legend's bounds and the drawn
// colours come from the same numbers.
void kyNetScene::forEachHoleMeasure(
    const std::function<void(kyHoleTerm* hole, int layer, int nodeA, float measure)>& visit) const
{
    if (!netSet || holeColouring < 0 || holeColouring > 2)
        return;
    const kyCalcNet* net = netSet->currentNet();
    if (!net)
        return;
    int shownPart = -1;
    QVector<int> shownList;
    for (kyHoleTerm* hole : holes) {
        if (!hole)
            continue;
        // For a hole, netLocations gives a sub-area index, whereas termValueAt reads a node index
        // from it for clamps and probes.
        const int s = hole->netLocations.value(net->index(), -1);
        if (s < 0 || s >= subAreas.size())
            continue;
        const kySubArea& sub = subAreas.at(s);
        for (int k = 0; k < sub.parts.size(); ++k) {
            const int a = sub.parts.at(k);
            if (a >= 0 && a < maxParts && !partDisplayLists[a].items.isEmpty()) {
                shownPart = a;
                shownList = partDisplayLists[a].items;
            }
            // shownPart and shownList are set together and only from a non-empty list, so past
            // this test shownList.first() is valid.
            if (shownPart < 0)
                continue;
            const int r = sub.layerIndexBetween(shownPart, shownList.first());
            if (r < 0 || r >= sub.gaps.size())
                continue;
            const kyLayerGap& g = sub.gaps.at(r);
            const int onPart = sub.nodeAt(sub.parts.lastIndexOf(shownPart));
            // A is meant to be the gap's node on the shown part and B the one facing it. The order
            // matters, because the relative displacement below is A's minus B's.
            const int A = g.node1 == onPart ? g.node1 : g.node2;
            const int B = A == g.node1 ? g.node2 : g.node1;
            if (A < 0 || B < 0 || A >= complexNodes.size() || B >= complexNodes.size())
                continue;
            const kyComplexNode& nA = complexNodes.at(A);
            const kyComplexNode& nB = complexNodes.at(B);
            const kyV3d e = hole->shift;
            float m = 0.0f;
            if (holeColouring == 0) {
                // What is left of the hole's shift after the relative tangential displacement of
                // the two nodes: a shift of (2, 0, 0) with tangential parts (1.5, 0, 0) and (0.5,
                // 0, 0) leaves a length of 1.
                m = (e - (tangentialPart(nA.displacement, nA.normal) - tangentialPart(nB.displacement, nB.normal)))
                        .length();
            } else if (holeColouring == 1) {
                m = e.length();
            } else {
                const auto* fixture = dynamic_cast<const kyFixtureTerm*>(hole->installedFixture);
                if (!fixture || fixture->type != kyTERM_FASTENER)
                    continue;
                // The clearance left around the fastener: a hole of 6.5 with a fastener of 6 and a
                // shift of 0.2 long leaves 0.3. It goes negative when the shift uses up more than
                // the play. Holes without a fastener are skipped, rivets included.
                m = hole->size - fixture->diameter - e.length();
            }
            // The layer is -1 when the hole does not list the shown part, so a visitor has to
            // check it before using it as an index.
            visit(hole, hole->partIndices.indexOf(shownPart), A, m);
        }
    }
}

void kyNetScene::holeMeasureRange(float& minimum, float& maximum) const
{
    bool any = false;
    minimum = maximum = 0.0f;
    forEachHoleMeasure([&](kyHoleTerm*, int, int, float m) {
        // The first measure sets both bounds; starting from the zeros instead would pull 0 into a
        // range such as 2 to 3.
        minimum = any ? std::min(minimum, m) : m;
        maximum = any ? std::max(maximum, m) : m;
        any = true;
    });
    // Callers divide by the width of the range, so a flat one is widened. With no measure at all
    // the result is 0 to 0.00001.
    if (std::fabs(maximum - minimum) < 1e-5f)
        maximum = minimum + 1e-5f;
}

void kyNetScene::drawHoleMeasure()
{
    if (holeColouring == 3)
        return;
    float lo = 0.0f, hi = 0.0f;
    holeMeasureRange(lo, hi);
    const QImage legend = legendImage(lo, hi, 3);
    holeLegendLabel->setPixmap(QPixmap::fromImage(legend));
    // The two legends take turns: showing the one for holes hides the one for results. This
    // happens before the vectorFlag test, so the legend is up to date even when no cones are drawn
    // here.
    holeLegendLabel->show();
    resultLegendLabel->hide();
    if (view() && view()->vectorFlag)
        return;
    forEachHoleMeasure([&](kyHoleTerm* hole, int j, int nodeA, float m) {
        const kyComplexNode& node = complexNodes.at(nodeA);
        if (j < 0 || j >= hole->partCones.size() || node.partIndex < 0 || node.partIndex >= maxParts
            || !partVisible[node.partIndex])
            return;
        auto* cone = qobject_cast<kyGlGeoM*>(hole->partCones.at(j));
        if (!cone)
            return;
        cone->setTranslation(toView(node.position) + hole->normal * 0.5f);
        QColor colour = QColor::fromRgba(colorScaleArgb((m - lo) / (hi - lo)));
        colour.setAlpha(120);
        cone->setColor(colour);
        cone->draw();
    });
}

void kyNetScene::drawDisplacementArrows()
{
    if (!netSet || !view())
        return;
    const kyCalcNet* net = netSet->currentNet();
    if (!net)
        return;
    const int f = displayedField;
    // The user's bounds are the starting point and stay in force unless the scale mode is global
    // or local. displayedField must be a valid index of these arrays.
    float lo = userMinimum[f], hi = userMaximum[f];
    if (scaleMode == kySCALE_GLOBAL)
        globalFieldRange(f, lo, hi);
    else if (scaleMode == kySCALE_LOCAL)
        localFieldRange(f, lo, hi);
    if (std::fabs(hi - lo) <= 1e-4f)
        hi = lo + 1e-4f;
    // With hole colouring 0 or 1 the arrows share the bounds of the hole measures, which replace
    // even those set by the user.
    if (holeColouring == 0 || holeColouring == 1)
        holeMeasureRange(lo, hi);
    kyCamera& camera = view()->camera();
    // One arrow is allocated for the whole loop and rebuilt for each node, which saves an
    // allocation per node.
    kyGlArrow arrow;
    kyGlGeoCounts counts;
    counts.vertices = 4;
    counts.lines = 3;
    if (!arrow.allocate(counts))
        return;
    for (int i : net->nodes) {
        if (i < 0 || i >= complexNodes.size())
            continue;
        const kyComplexNode& node = complexNodes.at(i);
        if (node.partIndex < 0 || node.partIndex >= maxParts || !partVisible[node.partIndex])
            continue;
        if (solveSettings.solve3d && !node.is3D && (f == kyFIELD_REL_TANG_DISP || f == kyFIELD_TANG_FORCE))
            continue;
        const kyV3d& d = node.displacement;
        const kyV3d& n = node.normal;
        const kyV3d& F = node.force;
        kyV3d v;
        float N = 0.0f;
        const int first = node.subAreas.value(0, -1);
        // v gives the arrow its direction and N its colour. For the single components and the
        // normal displacement N keeps its sign: d.x = -2 points along negative x and is coloured
        // by -2. The other fields use a length, which is never negative.
        switch (f) {
        case kyFIELD_REL_TANG_DISP:
            if (first >= 0 && first < subAreas.size())
                v = subAreas.at(first).relTangDispVector(node.partIndex, partDisplayLists[node.partIndex].items,
                                                         complexNodes);
            N = v.length();
            break;
        case kyFIELD_DISPL_X: v = kyV3d(d.x, 0, 0); N = d.x; break;
        case kyFIELD_DISPL_Y: v = kyV3d(0, d.y, 0); N = d.y; break;
        case kyFIELD_DISPL_Z: v = kyV3d(0, 0, d.z); N = d.z; break;
        case kyFIELD_DISPL_NORMAL: N = d.dot(n); v = n * N; break;
        case kyFIELD_DISPL_ABS: v = d; N = d.length(); break;
        case kyFIELD_DISPL_TANG: v = tangentialPart(d, n); N = v.length(); break;
        case kyFIELD_TANG_FORCE: v = tangentialPart(F, n); N = v.length(); break;
        case kyFIELD_NORMAL_FORCE: v = n * F.dot(n); N = v.length(); break;
        default: break;
        }
        if (holeColouring == 0 || holeColouring == 1) {
            // Nodes in a hole show the hole's shift instead of the field. For colouring 1 rel
            // stays zero and the whole shift is drawn; for colouring 0 the relative tangential
            // displacement is taken off first.
            if (const kyHoleTerm* hole = holeContainingSubArea(first)) {
                kyV3d rel;
                if (holeColouring == 0 && first >= 0 && first < subAreas.size())
                    rel = subAreas.at(first).relTangDispVector(node.partIndex,
                                                               partDisplayLists[node.partIndex].items, complexNodes);
                v = hole->shift - rel;
                N = v.length();
            }
        }
        // Drops nodes without a value, including those of fields the switch does not handle, and
        // keeps a zero vector from being normalised below.
        if (std::fabs(N) < 1e-10f)
            continue;
        kyV3d u = v;
        u.normalize();
        // Each arrow spans 40 model units whatever its value, so size is read from the colour and
        // not from the length.
        const kyV3d ends[2] = {toView(node.position), toView(node.position + u * 40.0f)};
        float ndc[4];
        camera.projectPoints(ends, 2, ndc);
        // ndc holds two pairs, the start in elements 0 and 1 and the tip in 2 and 3. The arrow
        // itself is built in screen coordinates.
        float a[2], b[2];
        camera.ndcToScreen(ndc, a);
        camera.ndcToScreen(ndc + 2, b);
        arrow.width = vectorWidth;
        arrow.colour = QColor::fromRgba(colorScaleArgb((N - lo) / (hi - lo)));
        arrow.startX = a[0];
        arrow.startY = a[1];
        arrow.endX = b[0];
        arrow.endY = b[1];
        if (arrow.build())
            arrow.draw();
    }
}

// ---- initial-gap stencils ----

void kyNetScene::drawStencils()
{
    // Both lists are bounds-checked, so a stencil that has no flag yet is not drawn.
    for (int i = 0; i < stencils.size() && i < stencilFlags.size(); ++i)
        if (stencilFlags.at(i))
            drawStencilPoints(i);
}

void kyNetScene::drawStencilPoints(int i)
{
    if (!ballSphere || i < 0 || i >= stencils.size() || !stencils.at(i))
        return;
    const kyStencil& stencil = *stencils.at(i);
    const float old = ballSphere->radius;
    // Unlike the net nodes' balls, these take their radius straight from the setting, without
    // regard to the size of the scene.
    ballSphere->setRadius(stencilPointScale);
    // Masters (measured) in magenta, slaves (derived) in green.
    ballSphere->setColor(QColor(255, 0, 255, 180));
    // masterPoint is given the position in the master list, while the slaves below are looked up
    // by their number less one: slave number 1 reads point 0.
    for (int k = 0; k < stencil.masterIndices.size(); ++k) {
        const kyStgPoint p = stencil.masterPoint(k);
        ballSphere->setTranslation(toView(kyV3d(p.x, p.y, p.z)));
        ballSphere->draw();
    }
    ballSphere->setColor(QColor(60, 240, 120, 255));
    for (int k = 0; k < stencil.slaveIndices.size(); ++k) {
        // Slave numbers are 1-based, as the master numbers are.
        const kyStgPoint p = stencil.pointAt(stencil.slaveIndices.at(k) - 1);
        ballSphere->setTranslation(toView(kyV3d(p.x, p.y, p.z)));
        ballSphere->draw();
    }
    // Puts back the shared ball's radius for whoever draws with it next.
    ballSphere->setRadius(old);
}
