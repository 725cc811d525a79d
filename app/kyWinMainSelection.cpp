// Picks in the 3-D view and in the workspace trees: hovering highlights,
// clicks select, install, edit or remove by the selection mode and the mouse
// tool, rectangles select, the point explorer shows a result value. Every
// change of the model is an undo command pushed on the undo stack.

#include "kyWinMain.h"

#include "kyPickEdits.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyTermFunctions.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyNumberText.h"
#include "common/kyV3d.h"
#include "scripting/kyScriptEdits.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QLabel>
#include <QSet>
#include <QStatusBar>
#include <QUndoStack>

#include <memory>

namespace {

// The kinds a group selection mode (2 to 4) holds.
bool inSelectionGroup(int selectionMode, int kind)
{
    switch (selectionMode) {
    case 2: return kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL;
    case 3: return kind == kyTERM_PROBE;
    case 4: return kind == kyTERM_CLAMP;
    default: return false;
    }
}

// The fixture kind of a fixture tool (mouse modes 0 to 2), -1 for others.
int toolKind(int mouseMode)
{
    switch (mouseMode) {
    case 0: return kyTERM_FASTENER;
    case 1: return kyTERM_RIVET;
    case 2: return kyTERM_DRILL;
    default: return -1;
    }
}

} // namespace

void kyWinMain::currentStageChanged()
{
    // The commands on the stack name positions in the stage that was
    // current: replayed on another stage they would change the wrong terms.
    projectChangedOutsideHistory();
}

void kyWinMain::onHighlightHole(int id)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    for (int h = 0; h < scene->holes.size(); ++h)
        scene->holes[h]->highlighted = h == id;
    const int t = id >= 10000 ? id - 10000 : -1;
    kyStage* stage = scene->currentStagePtr();
    const int count = stage ? stage->termCount() : 0;
    for (int i = 0; i < count; ++i)
        stage->termAt(i)->highlighted = i == t;
    // Over a selected item of the group mode, the whole selection lights up.
    const int mode = scene->selectionMode;
    if (mode >= 2 && mode <= 4 && t >= 0 && t < count) {
        const kyThroughConnectionTerm* over = stage->termAt(t);
        if (over->selected && inSelectionGroup(mode, over->type))
            for (int i = 0; i < count; ++i) {
                kyThroughConnectionTerm* term = stage->termAt(i);
                if (term->selected && inSelectionGroup(mode, term->type))
                    term->highlighted = true;
            }
    } else if (mode == 1 && id >= 0 && id < scene->holes.size() && scene->holes[id]->selected) {
        for (kyHoleTerm* hole : scene->holes)
            if (hole->selected)
                hole->highlighted = true;
    }
}

void kyWinMain::onSelectFast(int id)
{
    kyNetScene* scene = currentScene();
    if (!scene || id < 10000 || toolBar->checkedModeIndex() == 5)
        return;
    const int t = id - 10000;
    if (t >= scene->stageTermCount())
        return;
    const auto* term = dynamic_cast<const kyFixtureTerm*>(scene->stageTermAt(t));
    if (term && term->type == kyTERM_FASTENER)
        showHoleForceHistogram(term->holeIndex, t, QColor::fromRgba(term->color));
}

void kyWinMain::onClickGeo(kyV3d& origin, kyV3d& direction)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    // What the tool's last click met is over with this click.
    withdrawStatus(StatusTie::Tool);
    const int mode = scene->editMode;
    // With the clamp or probe tool, a click on an installed term edits it.
    if (mode == 3 || mode == 4) {
        const int picked = scene->pickTermAtRay(origin, direction);
        if (picked >= 10000) {
            onSelectHole(picked);
            return;
        }
    }
    kyV3d hit, normal;
    int part = -1;
    const bool found = scene->pickPartAtRay(origin, direction, hit, part, &normal);
    if (!found) {
        if (mode == 5)
            scene->infoText.clear();
        // A click beside the parts says so, as the fixture tools do.
        if (mode >= 3 && mode <= 5)
            sayToolMissed(mode, mode == 5 ? tr("no part under the cursor; click on a part to read its value")
                                          : tr("no part under the cursor; click on a part's surface"));
        return;
    }
    if (mode == 3 || mode == 4) {
        if (!placeClampOrProbe(mode == 3 ? kyTERM_CLAMP : kyTERM_PROBE, part, hit, normal))
            sayToolMissed(mode, tr("no node of the calculation net near the point clicked"));
    } else if (mode == 5) {
        // The value of the contact area under the pointer as the view shows
        // it: through a part drawn see-through, or beyond a part that has no
        // value there.
        setCursor(Qt::WaitCursor);
        float value = 0.0f;
        const int field = scene->displayedField;
        if (scene->fieldValueAtRay(origin, direction, field, &value))
            scene->infoText = pointExploreLabel(field) + QStringLiteral("=") + kyShownNumber(double(value), 'f', 6);
        else
            scene->infoText = tr("Cannot measure");
        if (scene->valueLabel)
            scene->valueLabel->show();
        unsetCursor();
    }
}

QString kyWinMain::pointExploreLabel(int field)
{
    const QString name = kyGlScene::fieldName(field);
    if (!name.isEmpty())
        return name;
    switch (field) {
    case kyFIELD_MEAN_FORCE: return QStringLiteral("MeanForce");
    case kyFIELD_MAX_FORCE: return QStringLiteral("MaxForce");
    case kyFIELD_FORCE_IN_NODES: return QStringLiteral("ForceInNodes");
    case kyFIELD_GEODESIC_DISTANCE: return QStringLiteral("Distance");
    default: return QStringLiteral("Value");
    }
}

void kyWinMain::onSelectHole(int id)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const int h = id >= 0 && id < 10000 ? id : -1;
    const int t = id >= 10000 ? id - 10000 : -1;
    const int m = toolBar ? toolBar->checkedModeIndex() : -1;
    const int tool = toolKind(m);
    const int selection = scene->selectionMode;
    // What the tool's last click met is over with this click (Point
    // explore's click has said its word before the view hands on the item
    // under the pointer).
    if (m != 5)
        withdrawStatus(StatusTie::Tool);

    if (selection == 1 && h >= 0 && h < scene->holes.size()) {
        QVector<int> list{h};
        if (m == 10 || m == 11) {
            pickEdits->selectSet(list, 1, m == 10);
        } else if (m == 8 || m == 9) {
            // The clicked hole stays first and is listed again among its like.
            scene->holesOfSameDiameter(h, list);
            pickEdits->selectSet(list, 1, m == 8);
        }
        if (tool >= 0) {
            int library = -1;
            if (chooseFixtureForSelectedHoles(library, tool))
                pickEdits->addFixtureToSelected(library == -1 ? nullptr
                                                              : scene->fixtureLibrary.termAt(library));
        } else if (m == 14 || m == -1) {
            const QVector<kyHoleTerm*> selected = scene->selectedHoles();
            if (selected.contains(scene->holes[h]))
                editTermGroup(QVector<kyThroughConnectionTerm*>(selected.begin(), selected.end()));
        }
        return;
    }
    if (selection >= 2 && selection <= 4) {
        const kyThroughConnectionTerm* term = t >= 0 && t < scene->stageTermCount() ? scene->stageTermAt(t) : nullptr;
        if (!term || !inSelectionGroup(selection, term->type))
            return;
        QVector<int> list{t};
        if (m == 10 || m == 11) {
            pickEdits->selectSet(list, selection, m == 10);
        } else if (m == 8 || m == 9) {
            scene->termsLikeTerm(t, list);
            pickEdits->selectSet(list, selection, m == 8);
        } else if (m == 14 || m == -1) {
            const QVector<kyThroughConnectionTerm*> selected = scene->selectedTermsOfType(selection);
            if (selected.contains(const_cast<kyThroughConnectionTerm*>(term)))
                editTermGroup(selected);
        }
        return;
    }
    if (selection == 0)
        editSinglePick(id, false);
}

void kyWinMain::onSelectedNothing()
{
    kyNetScene* scene = currentScene();
    const int m = toolBar ? toolBar->checkedModeIndex() : -1;
    // The tools that act on the hole or term clicked: adding a fastener,
    // rivet or drill, selecting and unselecting (identical, single) and
    // editing the group.
    static const QSet<int> pickingTools = {0, 1, 2, 8, 9, 10, 11, 14};
    if (!scene || !pickingTools.contains(m))
        return;
    const int selection = scene->selectionMode;
    const QString what = selection == 1   ? tr("no hole")
                         : selection == 2 ? tr("no fastener, rivet or drill")
                         : selection == 3 ? tr("no probe")
                         : selection == 4 ? tr("no clamp")
                                          : tr("no hole or fixture");
    sayToolMissed(m, tr("%1 under the cursor; click on its marker").arg(what));
}

void kyWinMain::sayToolMissed(int mode, const QString& what)
{
    QAction* action = toolBar ? toolBar->modeAction(mode) : nullptr;
    if (!action)
        return;
    QString tool = action->text();
    tool.remove(QLatin1Char('&'));
    sayInStatusBar(tr("%1: %2").arg(tool, what), StatusTie::Tool, 10000);
}

void kyWinMain::editTermByTreeIndex(int id)
{
    kyNetScene* scene = currentScene();
    if (!scene || scene->selectionMode != 0)
        return;
    for (int i = 0; i < scene->stageTermCount(); ++i)
        scene->stageTermAt(i)->highlighted = false;
    editSinglePick(id, true);
}

void kyWinMain::editSinglePick(int id, bool fromTree)
{
    kyNetScene* scene = currentScene();
    const int m = toolBar ? toolBar->checkedModeIndex() : -1;
    const int tool = toolKind(m);
    if (id >= 0 && id < 10000) {
        kyHoleTerm* hole = scene->holeAt(id);
        if (!hole)
            return;
        if (hole->installedFixture) {
            // The fixture itself is what a click edits.
            if (fromTree)
                hole->installedFixture->highlighted = true;
            return;
        }
        if (tool < 0) {
            if (m == 5 || !scene->termsVisible[kyTERM_HOLE])
                return;
            std::unique_ptr<kyThroughConnectionTerm> copy(hole->clone());
            int mask = 0;
            const int result = pickEdits->execHoleEdit(static_cast<kyHoleTerm&>(*copy), mask);
            if (result == kyPickEdits::Ok)
                showLabelsChosen(*hole, *copy);
            if (result == kyPickEdits::Ok && mask != 0)
                pickEdits->modifyFixtureSet(kyPickEdits::HoleSet, {id}, mask, *copy);
            else if (result == kyPickEdits::Remove)
                pickEdits->deleteFixture(*hole);
        } else if (!fromTree) {
            int library = -1;
            if (!chooseFixtureForHole(id, library, tool))
                return;
            const kyThroughConnectionTerm* prototype = scene->fixtureLibrary.termAt(library);
            std::unique_ptr<kyThroughConnectionTerm> term(prototype->clone());
            if (!term)
                return;
            term->index = scene->stageTermCount();
            pickEdits->addFixture(*term, id, library);
        }
        return;
    }
    const int t = id - 10000;
    if (id < 10000 || t >= scene->stageTermCount() || tool >= 0 || m == 5)
        return;
    kyThroughConnectionTerm* term = scene->stageTermAt(t);
    if (!term || term->type < 0 || term->type >= kyGlScene::termKindCount || !scene->termsVisible[term->type])
        return;
    // The dialog edits a copy with every value of the term.
    std::unique_ptr<kyThroughConnectionTerm> copy(kyScriptEdits::keptCopy(*term));
    if (!copy)
        return;
    const int result = pickEdits->execTermEdit(*copy, term);
    if (result == kyPickEdits::Remove) {
        pickEdits->deleteFixture(*term);
    } else if (result == kyPickEdits::Ok) {
        showLabelsChosen(*term, *copy);
        // A dialog closed with nothing changed is no edit: nothing is pushed
        // (and Redo keeps what it had).
        if (kyScriptEdits::sameValues(*copy, *term))
            return;
        // A click may not turn a rivet or fastener into a drill; another
        // change of kind starts the term afresh under a marked name.
        if (!fromTree && copy->type != term->type) {
            if (copy->type == kyTERM_DRILL) {
                pickEdits->information(QStringLiteral("NOTIFICATION:"),
                                       QStringLiteral("Rivet or fastener can't be transformed into a drill\r\n"));
                return;
            }
            // The marked name as the fixture files keep it (30 characters).
            copy->name = (QStringLiteral("Reset_") + copy->name).left(30);
        }
        pickEdits->modifyFixture(t, *copy);
    }
}

void kyWinMain::showLabelsChosen(kyThroughConnectionTerm& installed, kyThroughConnectionTerm& edited)
{
    // The label switches choose what the view shows at the item, no value
    // of the project: they take effect as they are, with no undo step and
    // no calculation asked for, and the edited copy then differs from the
    // item only in what the dialog changed. The view is drawn anew also
    // where an Update showed them already: where the dialog stood.
    installed.fieldMask = edited.fieldMask;
    if (glWidget)
        glWidget->update();
}

void kyWinMain::onSelectRect(float x0, float y0, float x1, float y1)
{
    kyNetScene* scene = currentScene();
    if (!scene || scene->selectionMode < 1 || scene->selectionMode > 4)
        return;
    const float a[2] = {x0, y0}, b[2] = {x1, y1};
    QVector<int> list;
    scene->pickTermsInRect(a, b, glWidget->camera(), list);
    if (list.isEmpty())
        return;
    if (scene->editMode == 12 || scene->editMode == 13)
        pickEdits->selectSet(list, scene->selectionMode, scene->editMode == 12);
}

bool kyWinMain::placeClampOrProbe(int kind, int part, const kyV3d& point, const kyV3d& normal)
{
    kyNetScene* scene = currentScene();
    kyCalcNetSet* nets = scene ? scene->getCalcNetSet() : nullptr;
    const kyCalcNet* net = nets ? nets->currentNet() : nullptr;
    if (!net)
        return false;
    const int node = net->findNearestNode(point, part);
    if (node < 0)
        return false;
    pickEdits->addClampProbe(kind, net->index(), node, normal);
    return true;
}

bool kyWinMain::ensureDefaultFasteners(const int* holes, int count, bool allHoles)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return false;
    bool named = true;
    if (allHoles) {
        named = scene->allHolesHaveDefaultFasteners();
    } else {
        for (int i = 0; i < count && named; ++i) {
            if (holes[i] < 0)
                return false;
            const kyHoleTerm* hole = scene->holeAt(holes[i]);
            const int group = hole ? scene->diameterGroupIndex(hole->size) : -1;
            named = group >= 0 && !scene->groupDefaultFastenerName(group).isEmpty();
        }
    }
    if (named)
        return true;
    return pickEdits->execDefaultFasteners() == 0 && scene->allHolesHaveDefaultFasteners();
}

bool kyWinMain::chooseFixtureForSelectedHoles(int& libraryIndex, int kind)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return false;
    QVector<int> selected;
    float smallest = 3.4e38f;
    for (int h = 0; h < scene->holes.size(); ++h)
        if (scene->holes[h]->selected) {
            selected.append(h);
            smallest = std::min(smallest, scene->holes[h]->size);
        }
    if (kind == kyTERM_FASTENER) {
        // The default fasteners: the command reports holes left without one.
        if (!selected.isEmpty())
            ensureDefaultFasteners(selected.constData(), selected.size(), false);
        libraryIndex = -1;
        return true;
    }
    libraryIndex = -1;
    return pickEdits->execFixtureSelect(smallest, kind, libraryIndex) != 0 && libraryIndex != -1;
}

bool kyWinMain::chooseFixtureForHole(int hole, int& libraryIndex, int kind)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return false;
    const kyHoleTerm* term = hole >= 0 ? scene->holeAt(hole) : nullptr;
    const float size = term ? term->size : 3.4e38f;
    libraryIndex = -1;
    if (kind == kyTERM_FASTENER) {
        ensureDefaultFasteners(&hole, 1, false);
        const int group = scene->diameterGroupIndex(size);
        if (group < 0)
            return false;
        libraryIndex = scene->fixtureLibrary.indexOfName(scene->groupDefaultFastenerName(group));
        return libraryIndex != -1;
    }
    if (pickEdits->execFixtureSelect(size, kind, libraryIndex) == 0)
        return false;
    return libraryIndex != -1;
}

void kyWinMain::editTermGroup(const QVector<kyThroughConnectionTerm*>& terms)
{
    kyNetScene* scene = currentScene();
    if (!scene || terms.isEmpty())
        return;
    const int kind = terms.first()->type;
    const bool holes = kind == kyTERM_HOLE;
    // The settings of a group of rivets, fasteners and drills go through a
    // drill-class term, which holds per-part forces whatever the first
    // term's kind.
    const bool fixtures = kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL;
    std::unique_ptr<kyThroughConnectionTerm> edited(fixtures ? createTerm(kyTERM_DRILL) : terms.first()->clone());
    if (fixtures && edited) {
        kyScriptEdits::assignTerm(*edited, *terms.first());
        edited->type = kind;
    }
    int mask = 0;
    int result = kyPickEdits::Cancel;
    if (edited && kind >= kyTERM_RIVET && kind <= kyTERM_HOLE)
        result = pickEdits->execGroupEdit(terms, *edited, mask);
    QVector<int> indices;
    if (holes) {
        QVector<kyHoleTerm*> list;
        for (kyThroughConnectionTerm* term : terms)
            list.append(static_cast<kyHoleTerm*>(term));
        scene->holeIndicesOfHoles(list, indices);
    } else {
        scene->stageIndicesOfTerms(terms, indices);
    }
    switch (result) {
    case kyPickEdits::Clear:
        if (holes)
            pickEdits->clearHolesSet(indices);
        break;
    case kyPickEdits::Remove:
        if (holes)
            pickEdits->deleteHolesSet(indices);
        else
            pickEdits->deleteFixtureSet(indices);
        break;
    case kyPickEdits::Ok:
        // Only the bits that change values count (the label switches of the
        // group form act on the terms at once): without one nothing is
        // pushed, and Redo keeps what it had.
        if ((mask & (kyScriptEdits::maskDiameter | kyScriptEdits::maskKind | kyScriptEdits::maskPosition
                     | kyScriptEdits::maskName | kyScriptEdits::maskForce))
            == 0)
            break;
        pickEdits->modifyFixtureSet(holes ? kyPickEdits::HoleSet
                                          : kind == kyTERM_CLAMP ? kyPickEdits::ClampSet : kyPickEdits::FixtureSet,
                                    indices, mask, *edited);
        break;
    default: break;
    }
}
