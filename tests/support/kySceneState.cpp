/*
 * Writes a scene as text, a line for each hole, stage, term, diameter group and library prototype,
 * and compares two such texts line by line. Taking the text before a change and again after an
 * undo shows whether the state came back, without keeping a second scene. Objects are written by
 * value or by their index and never by address, so texts of different scenes can be compared. The
 * flags argument is passed down to termText and decides whether display state is included.
 */
#include "kySceneState.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"

#include <QStringList>

namespace kytest {

namespace {

QString real(float v)
{
    // Nine significant digits are enough to tell any two different floats apart: 0.1f is written
    // as 0.100000001. Fewer digits would hide small changes.
    return QString::asprintf("%.9g", double(v));
}

QString v3(const kyV3d& v)
{
    return QLatin1Char('(') + real(v.x) + QLatin1Char(' ') + real(v.y) + QLatin1Char(' ') + real(v.z)
           + QLatin1Char(')');
}

QString ints(const QVector<int>& v)
{
    // Indices 0, 2 and 5 give [0 2 5], and an empty list gives [], so the order and number of
    // entries show in the text.
    QStringList out;
    for (int i : v)
        out.append(QString::number(i));
    return QLatin1Char('[') + out.join(QLatin1Char(' ')) + QLatin1Char(']');
}

QString points(const QVector<kyV3d>& v)
{
    QStringList out;
    for (const kyV3d& p : v)
        out.append(v3(p));
    return QLatin1Char('[') + out.join(QLatin1Char(' ')) + QLatin1Char(']');
}

QString termText(const kyThroughConnectionTerm& t, bool flags)
{
    QString s = QStringLiteral("type=%1 name=\"%2\" index=%3 subArea=%4 pivotPart=%5 pivotCell=%6")
                    .arg(t.type)
                    .arg(t.name)
                    .arg(t.index)
                    .arg(t.subAreaIndex)
                    .arg(t.pivotPartIndex)
                    .arg(t.pivotCellIndex);
    s += QStringLiteral(" pivot=") + v3(t.pivotPosition) + QStringLiteral(" uv=") + real(t.uTexCoord) + ','
         + real(t.vTexCoord) + QStringLiteral(" normal=") + v3(t.normal)
         + QStringLiteral(" geometry=%1 fieldMask=%2").arg(t.geometryType).arg(t.fieldMask)
         + QStringLiteral(" parts=") + ints(t.partIndices) + QStringLiteral(" starts=") + points(t.startPositions)
         + QStringLiteral(" ends=") + points(t.endPositions) + QStringLiteral(" net=") + ints(t.netLocations);
    // The selection is written in either case, as it is not among the values that flags turns off.
    s += QStringLiteral(" selected=%1").arg(int(t.selected));
    // The highlight, the tree's current mark and the draw slot are written only on request, so
    // that a comparison can ignore them.
    if (flags)
        s += QStringLiteral(" flags=%1%2 slot=%3").arg(int(t.highlighted)).arg(int(t.treeCurrent)).arg(t.drawPartSlot);
    // Values of the derived classes are added by what the object is, not by its type number. Each
    // cast is tried, so a term that is both a fixture and a drill gets both sets. The colour is
    // written as eight hex digits, padded with zeros.
    if (const auto* f = dynamic_cast<const kyFixtureTerm*>(&t)) {
        s += QStringLiteral(" diameter=") + real(f->diameter) + QStringLiteral(" length=") + real(f->length)
             + QStringLiteral(" color=%1").arg(f->color, 8, 16, QLatin1Char('0')) + QStringLiteral(" force=")
             + v3(f->force) + QStringLiteral(" forceN=") + real(f->forceN) + QStringLiteral(" forceT=")
             + real(f->forceT) + QStringLiteral(" forceAbs=") + real(f->forceAbs) + QStringLiteral(" pressure=")
             + real(f->pressure) + QStringLiteral(" thickness=") + real(f->thickness)
             + QStringLiteral(" hole=%1").arg(f->holeIndex) + QStringLiteral(" rigidity=") + real(f->rigidity)
             + QStringLiteral(" sliping=%1 partIndex=%2 visible=%3")
                   .arg(int(f->sliping))
                   .arg(f->partIndex)
                   .arg(int(f->visible));
    }
    if (const auto* d = dynamic_cast<const kyDrillTerm*>(&t)) {
        QStringList forces;
        for (float f : d->partForces)
            forces.append(real(f));
        s += QStringLiteral(" partForces=[") + forces.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    if (const auto* c = dynamic_cast<const kyClampTerm*>(&t))
        s += QStringLiteral(" forces=") + points(c->forces) + QStringLiteral(" result=") + real(c->result)
             + QStringLiteral(" thickness=") + real(c->thickness);
    if (const auto* p = dynamic_cast<const kyProbeTerm*>(&t))
        s += QStringLiteral(" result=") + real(p->result);
    return s;
}

} // namespace

QString sceneStateText(const kyNetScene& scene, bool flags)
{
    QStringList lines;
    const kyStage* current = scene.currentStagePtr();
    lines.append(QStringLiteral("holes %1").arg(scene.holes.size()));
    for (int i = 0; i < scene.holes.size(); ++i) {
        const kyHoleTerm* h = scene.holes.at(i);
        QStringList transforms;
        // One entry for each transform, its elements joined by commas in stored order; the entries
        // are later separated by blanks.
        for (const kyMatrix4x4& m : h->partTransforms) {
            QStringList e;
            for (float x : m.m)
                e.append(real(x));
            transforms.append(e.join(QLatin1Char(',')));
        }
        // The installed fixture is written as its place in the current stage's terms, because its
        // address would differ between scenes. -1 stands for no fixture, and also for one that is
        // not in the current stage.
        const int installed = current ? current->terms().indexOf(h->installedFixture) : -1;
        // Of the part cones only the number is written, so a change inside a cone does not show.
        lines.append(QStringLiteral("hole %1: ").arg(i) + termText(*h, flags) + QStringLiteral(" gap=") + real(h->gap)
                     + QStringLiteral(" shift=") + v3(h->shift) + QStringLiteral(" size=") + real(h->size)
                     + QStringLiteral(" installed=%1").arg(h->installedFixture ? installed : -1)
                     + QStringLiteral(" default=\"%1\"").arg(h->defaultFastenerName())
                     + QStringLiteral(" cones=%1").arg(h->partCones.size()) + QStringLiteral(" transforms=[")
                     + transforms.join(QLatin1Char(' ')) + QLatin1Char(']'));
    }
    lines.append(QStringLiteral("stages %1 current %2").arg(scene.stages.size()).arg(scene.currentStage));
    for (int k = 0; k < scene.stages.size(); ++k) {
        const kyStage* stage = scene.stages.at(k);
        // The number of terms stands in the stage's own line, so an added or removed term already
        // shows there, before the lines of the terms.
        lines.append(QStringLiteral("stage %1: \"%2\" current=%3 parts=").arg(k).arg(stage->name).arg(int(stage->current))
                     + ints(stage->parts) + QStringLiteral(" terms=%1").arg(stage->termCount()));
        for (int i = 0; i < stage->termCount(); ++i)
            lines.append(QStringLiteral("  term %1: ").arg(i) + termText(*stage->termAt(i), flags));
    }
    lines.append(QStringLiteral("groups %1").arg(scene.diameterGroups.size()));
    for (int g = 0; g < scene.diameterGroups.size(); ++g) {
        const kyDiameterGroup& group = scene.diameterGroups.at(g);
        // A visibility list shorter than the list of groups reads as not visible for the missing
        // entries, where at() would go past the end.
        lines.append(QStringLiteral("group %1: ").arg(g) + real(group.diameter)
                     + QStringLiteral(" \"%1\" ").arg(group.defaultFastenerName) + ints(group.holeIndices)
                     + QStringLiteral(" visible=%1").arg(int(scene.diameterGroupsVisible.value(g, false))));
    }
    lines.append(QStringLiteral("library %1").arg(scene.fixtureLibrary.prototypes.size()));
    // Prototypes carry no number in the text; their order in the library is the order of the
    // lines.
    for (const kyThroughConnectionTerm* p : scene.fixtureLibrary.prototypes)
        lines.append(QStringLiteral("  prototype: ") + termText(*p, flags));
    return lines.join(QLatin1Char('\n'));
}

::testing::AssertionResult sameSceneState(const QString& a, const QString& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    const QStringList la = a.split(QLatin1Char('\n'));
    const QStringList lb = b.split(QLatin1Char('\n'));
    // Runs to the longer text; value() gives an empty string past the end of the shorter one. Only
    // the first unequal pair is reported, as an inserted line shifts those after it.
    for (int i = 0; i < qMax(la.size(), lb.size()); ++i)
        if (la.value(i) != lb.value(i))
            return ::testing::AssertionFailure() << "scenes differ at line " << i << ":\n  " << la.value(i).toStdString()
                                                 << "\n  " << lb.value(i).toStdString();
    // Reached when the texts differ only in empty lines at the end: "a" and "a" with a final line
    // break are unequal, yet the extra line matches the empty string read for the missing one.
    return ::testing::AssertionFailure() << "scenes differ";
}

::testing::AssertionResult sameSceneState(const kyNetScene& a, const kyNetScene& b, bool flags)
{
    // Both scenes are written with the same flags, without which the texts would differ by the
    // display values alone.
    return sameSceneState(sceneStateText(a, flags), sceneStateText(b, flags));
}

} // namespace kytest
