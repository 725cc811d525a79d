/*
 * Edits the scene's fixture library in one table per kind. New, Delete, Up and Down change the
 * library at once and refill the table of the open tab, finding the prototype to act on through
 * the library's current entry for that kind. Edited values are held back from the stages until
 * Apply, which passes the prototypes to every stage and renews the backups; Close copies the
 * values back from those backups. The library's parametersChanged flag decides whether Apply and
 * Close have anything to do.
 */
#include "kyWinDialogLibrary.h"

#include "kyDialogSupport.h"
#include "kyLibraryTable.h"

#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

#include <QIcon>

namespace {
// Set by the newest dialog and cleared only by that one's destructor.
kyWinDialogLibrary* openDialog = nullptr;
} // namespace

kyWinDialogLibrary* kyWinDialogLibrary::current()
{
    return openDialog;
}

// The cases must follow the order of the addTab calls in the constructor. Any other index, such as
// the -1 of an empty tab widget, gives -1, on which the button slots return.
int kyWinDialogLibrary::kindOfTab(int tab)
{
    switch (tab) {
    case 0: return kyTERM_FASTENER;
    case 1: return kyTERM_RIVET;
    case 2: return kyTERM_DRILL;
    default: return -1;
    }
}

kyWinDialogLibrary::kyWinDialogLibrary(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    // Published after setupUi, so the buttons exist before a table can reach them through
    // current().
    openDialog = this;
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_buttonApply, &QPushButton::pressed, this, &kyWinDialogLibrary::updateColorsAndOtherParams);
    connect(m_buttonClose, &QPushButton::pressed, this, &kyWinDialogLibrary::rejectModifications);
    connect(m_buttonNew, &QPushButton::pressed, this, &kyWinDialogLibrary::onPressedNew);
    connect(m_buttonDelete, &QPushButton::pressed, this, &kyWinDialogLibrary::onPressedDel);
    connect(m_buttonUp, &QPushButton::pressed, this, &kyWinDialogLibrary::onPressedUp);
    connect(m_buttonDown, &QPushButton::pressed, this, &kyWinDialogLibrary::onPressedDown);

    rivetTable = new kyLibraryTable(kyTERM_RIVET);
    fastenerTable = new kyLibraryTable(kyTERM_FASTENER);
    drillTable = new kyLibraryTable(kyTERM_DRILL);
    // The form's placeholder tabs give way to the three tables.
    while (m_tabWidget->count() > 0) {
        // removeTab does not delete the page, so its pointer is taken first and the page is
        // deleted by hand.
        QWidget* page = m_tabWidget->widget(0);
        m_tabWidget->removeTab(0);
        delete page;
    }
    // addTab reparents each table, so the tables are deleted with the dialog.
    m_tabWidget->addTab(fastenerTable, QIcon(iconPixmap32(":ico_fastener.png")), tr("Fastener"));
    m_tabWidget->addTab(rivetTable, QIcon(iconPixmap32(":ico_rivet.png")), tr("Rivet"));
    m_tabWidget->addTab(drillTable, QIcon(iconPixmap32(":ico_swirl.png")), tr("Drill"));
    m_tabWidget->setCurrentIndex(0);
    if (dialogScene()) {
        rivetTable->fillFromLibrary();
        fastenerTable->fillFromLibrary();
        drillTable->fillFromLibrary();
    }
}

kyWinDialogLibrary::~kyWinDialogLibrary()
{
    if (openDialog == this)
        openDialog = nullptr;
}

int kyWinDialogLibrary::run()
{
    kyWinDialogLibrary dialog(mainServices().dialogParent());
    return prompts().exec(&dialog, QDialog::Rejected);
}

kyLibraryTable* kyWinDialogLibrary::tableOfKind(int kind) const
{
    switch (kind) {
    case kyTERM_RIVET: return rivetTable;
    case kyTERM_FASTENER: return fastenerTable;
    case kyTERM_DRILL: return drillTable;
    default: return nullptr;
    }
}

void kyWinDialogLibrary::onPressedNew()
{
    kyNetScene* scene = dialogScene();
    const int kind = kindOfTab(m_tabWidget->currentIndex());
    if (!scene || kind < 0)
        return;
    scene->fixtureLibrary.addNew(kind);
    tableOfKind(kind)->fillFromLibrary();
}

// Looks up the kind's current prototype in the list that all kinds share, so the result is an
// index across kinds and not a row of the table.
int kyWinDialogLibrary::currentPosition(int* kind) const
{
    kyNetScene* scene = dialogScene();
    *kind = kindOfTab(m_tabWidget->currentIndex());
    if (!scene || *kind < 0)
        return -1;
    const kyFixtureLibrary& library = scene->fixtureLibrary;
    kyThroughConnectionTerm* current = library.firstOfKind[*kind];
    return current ? library.prototypes.indexOf(current) : -1;
}

void kyWinDialogLibrary::onPressedDel()
{
    int kind = -1;
    const int position = currentPosition(&kind);
    if (position < 0)
        return;
    // The scene needs no test here, because currentPosition gives -1 without one.
    kyFixtureLibrary& library = dialogScene()->fixtureLibrary;
    library.removeAt(position);
    // The entry still points at the removed prototype; without the reset the next press would look
    // up a term that is no longer in the list.
    library.firstOfKind[kind] = nullptr;
    tableOfKind(kind)->fillFromLibrary();
}

void kyWinDialogLibrary::onPressedUp()
{
    move(-1);
}

void kyWinDialogLibrary::onPressedDown()
{
    move(1);
}

// Swaps the current prototype with the nearest one of its kind in the direction of step, passing
// over other kinds. In the order F1, R, F2, moving F2 up skips the rivet R and gives F2, R, F1.
// Without such a neighbour nothing moves.
void kyWinDialogLibrary::move(int step)
{
    int kind = -1;
    const int p = currentPosition(&kind);
    if (p < 0)
        return;
    kyFixtureLibrary& library = dialogScene()->fixtureLibrary;
    for (int q = p + step; q >= 0 && q < library.prototypes.size(); q += step)
        if (library.termAt(q)->type == kind) {
            library.swapAt(p, q);
            break;
        }
    tableOfKind(kind)->fillFromLibrary();
}

void kyWinDialogLibrary::updateColorsAndOtherParams()
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    if (!scene->fixtureLibrary.parametersChanged) {
        mainServices().reportDone(tr("Apply: no value of the library was edited; nothing changed"));
        return;
    }
    kyFixtureLibrary& library = scene->fixtureLibrary;
    // The installed fasteners whose values the library changes, counted.
    struct Values {
        float diameter, forceN;
        quint32 color;
        bool operator!=(const Values& o) const
        {
            return diameter != o.diameter || forceN != o.forceN || color != o.color;
        }
    };
    // Run before and after the update. Both runs visit stages and terms in the same order, so
    // entries of equal index are compared as the same fastener. Rivets and drills are not counted.
    auto fastenerValues = [scene]() {
        QVector<Values> out;
        for (const kyStage* stage : scene->stages)
            for (const kyThroughConnectionTerm* t : stage->terms())
                if (const auto* f = t && t->type == kyTERM_FASTENER ? dynamic_cast<const kyFixtureTerm*>(t) : nullptr)
                    out.append({f->diameter, f->forceN, quint32(f->color)});
        return out;
    };
    const QVector<Values> before = fastenerValues();
    for (kyStage* stage : scene->stages)
        stage->updateFastenersFromLibrary(library.prototypes);
    const QVector<Values> after = fastenerValues();
    int changed = 0;
    for (int i = 0; i < before.size() && i < after.size(); ++i)
        changed += before.at(i) != after.at(i) ? 1 : 0;
    library.modified = false;
    // With the flag down, a second Apply reports that nothing changed and Close has nothing to
    // take back.
    library.parametersChanged = false;
    // What is applied is no longer taken back by Close.
    library.renewBackups();
    repaintDialogView();
    mainServices().rebuildFastenerTree();
    mainServices().reportDone(
        tr("Library applied: new values for %1 of the stages; the library and the fixtures are written with "
           "the next save")
            .arg(counted(changed, QStringLiteral("installed fastener"))));
}

void kyWinDialogLibrary::rejectModifications()
{
    kyNetScene* scene = dialogScene();
    if (scene && scene->fixtureLibrary.parametersChanged) {
        kyFixtureLibrary& library = scene->fixtureLibrary;
        // Prototypes and backups are paired by index, so the two lists must be in the same order.
        for (int i = 0; i < library.prototypes.size() && i < library.displayList.size(); ++i) {
            auto* prototype = dynamic_cast<kyFixtureTerm*>(library.termAt(i));
            const auto* backup = dynamic_cast<const kyFixtureTerm*>(library.displayList.at(i));
            if (!prototype || !backup || backup == prototype)
                continue;
            // Only values are taken back. Prototypes added, deleted or moved by the other buttons
            // stay that way.
            prototype->color = backup->color;
            prototype->diameter = backup->diameter;
            prototype->forceN = backup->forceN;
            prototype->force = backup->force;
            prototype->length = backup->length;
            // A drill's force edit also set its first per-part force.
            auto* drill = dynamic_cast<kyDrillTerm*>(prototype);
            const auto* drillBackup = dynamic_cast<const kyDrillTerm*>(backup);
            if (drill && drillBackup)
                drill->partForces = drillBackup->partForces;
        }
        library.renewBackups();
        repaintDialogView();
        mainServices().rebuildFastenerTree();
    }
    // Close ends as accepted whether or not values were taken back.
    accept();
}
