/*
 * Shows the library prototypes of one kind as table rows and writes edits straight into them. Row
 * n is the nth prototype of that kind in library order, so a click or edit first turns the row
 * into the library's current prototype (firstOfKind), and the edit then works on that one. Before
 * a value is changed the prototype is backed up, and afterwards the library is marked as modified.
 * m_updating keeps the table's own cell writes from being taken for user edits.
 */
#include "kyLibraryTable.h"

#include "QColorButton.h"
#include "kyDialogSupport.h"
#include "kyWinDialogLibrary.h"

#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>

#include <cmath>
#include <memory>

namespace {

// Fetched anew in each handler rather than kept, since the pointer leads into the open scene; null
// without a scene.
kyFixtureLibrary* sceneLibrary()
{
    kyNetScene* scene = dialogScene();
    return scene ? &scene->fixtureLibrary : nullptr;
}

const char* kindIcon(int kind)
{
    switch (kind) {
    case kyTERM_RIVET: return ":ico_rivet.png";
    case kyTERM_DRILL: return ":ico_swirl.png";
    default: return ":ico_fastener.png";
    }
}

// "%6.2f" with the user's locale's decimal point ("  3,20" under German),
// as the cells read back what the user types.
QString cellText(double value)
{
    return kyShownNumber(value, 6, 'f', 2);
}

QTableWidgetItem* numberItem(double value)
{
    auto* item = new QTableWidgetItem(cellText(value));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// The colour column exists for fasteners only; the other kinds have four columns and no buttons.
kyLibraryTable::kyLibraryTable(int kind)
    : m_kind(kind)
    , m_swatch(new QPixmap(16, 16))
{
    setColumnCount(kind == kyTERM_FASTENER ? 5 : 4);
    QStringList labels = {tr("Fastening"), tr("Diameter, mm"), tr("Length, mm"), tr("Force, daN")};
    if (kind == kyTERM_FASTENER)
        labels.append(tr("Color"));
    setHorizontalHeaderLabels(labels);
    // The names are shown whole; the number columns share the rest.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Must follow the call for the whole header, which would otherwise set the name column back to
    // Stretch.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    connect(this, &QTableWidget::cellClicked, this, &kyLibraryTable::onCellClicked);
    connect(this, &QTableWidget::cellChanged, this, &kyLibraryTable::onCellChanged);
}

kyLibraryTable::~kyLibraryTable()
{
    delete m_swatch;
}

void kyLibraryTable::paintSwatch(uint32_t argb)
{
    m_swatch->fill(QColor::fromRgba(argb));
}

void kyLibraryTable::fillFromLibrary()
{
    const kyFixtureLibrary* library = sceneLibrary();
    if (!library)
        return;
    // Setting items emits cellChanged. Without this flag each filled cell would run onCellChanged
    // and be backed up and stored as an edit.
    m_updating = true;
    clearContents();
    setRowCount(0);
    // The buttons were cell widgets of the removed rows and go with them, so the old pointers must
    // not stay in the list.
    m_buttons.clear();
    // The prototypes of the different kinds share one list, so the rows are counted first. With
    // fastener, drill, fastener the fastener table has rows 0 and 1 for library positions 0 and 2.
    int rows = 0;
    for (const kyThroughConnectionTerm* t : library->prototypes)
        rows += t->type == m_kind ? 1 : 0;
    setRowCount(rows);
    const QIcon icon(iconPixmap32(kindIcon(m_kind)));
    int row = 0;
    for (const kyThroughConnectionTerm* t : library->prototypes) {
        if (t->type != m_kind)
            continue;
        const auto* f = dynamic_cast<const kyFixtureTerm*>(t);
        auto* name = new QTableWidgetItem(icon, t->name);
        setItem(row, 0, name);
        // Comes after setItem because selecting an item has no effect until it belongs to a table.
        name->setSelected(library->firstOfKind[m_kind] == t);
        setItem(row, 1, numberItem(f ? f->diameter : 0.0));
        setItem(row, 2, numberItem(f ? f->length : 0.0));
        setItem(row, 3, numberItem(f ? std::round(f->forceN * 100.0) / 100.0 : 0.0));
        if (m_kind == kyTERM_FASTENER) {
            auto* button = new QColorButton(this);
            // Taken before the append, so it equals the row; onPressed relies on that to select
            // the right prototype.
            button->index = m_buttons.size();
            button->setFlat(true);
            // One pixmap is repainted for every button. The icons made earlier keep their colour
            // because QPixmap shares its data only until one copy is painted on.
            paintSwatch(f ? f->color : 0xff000000u);
            button->setIcon(QIcon(*m_swatch));
            setCellWidget(row, 4, button);
            connect(button, &QPushButton::clicked, this, &kyLibraryTable::onPressed);
            m_buttons.append(button);
        }
        ++row;
    }
    m_updating = false;
}

int kyLibraryTable::currentPosition(const kyFixtureLibrary& library) const
{
    const kyThroughConnectionTerm* current = library.firstOfKind[m_kind];
    // The cast only satisfies indexOf, whose list holds non-const pointers; nothing is changed
    // through it. A pointer that is not in the list gives -1 as well.
    return current ? library.prototypes.indexOf(const_cast<kyThroughConnectionTerm*>(current)) : -1;
}

// Must run before the value is written, as the copy is taken from the prototype as it stands. An
// existing backup is left alone: after edits from 3 to 4 and from 4 to 5 it still holds 3. release
// hands the copy over to the library.
void kyLibraryTable::backUp(kyFixtureLibrary& library, int position)
{
    if (library.hasBackupCopyAt(position))
        return;
    const kyThroughConnectionTerm* prototype = library.termAt(position);
    std::unique_ptr<kyThroughConnectionTerm> copy(prototype->clone());
    library.setBackupAt(position, copy.release());
}

void kyLibraryTable::onCellClicked(int row, int)
{
    kyFixtureLibrary* library = sceneLibrary();
    if (!library)
        return;
    // The choice is cleared first, so a row without a prototype leaves none current and the edit
    // handlers then do nothing.
    m_selectedRow = -1;
    library->firstOfKind[m_kind] = nullptr;
    int n = 0;
    for (kyThroughConnectionTerm* t : library->prototypes) {
        if (t->type != m_kind)
            continue;
        if (n == row) {
            library->firstOfKind[m_kind] = t;
            m_selectedRow = row;
        }
        // The loop runs on after the match because n must end as the number of rows, which the
        // Down button needs. With three rows, row 0 enables only Down, row 1 both and row 2 only
        // Up.
        ++n;
    }
    if (kyWinDialogLibrary* dialog = kyWinDialogLibrary::current()) {
        dialog->m_buttonUp->setEnabled(m_selectedRow > 0);
        dialog->m_buttonDown->setEnabled(m_selectedRow >= 0 && m_selectedRow < n - 1);
    }
}

void kyLibraryTable::onCellChanged(int row, int column)
{
    if (m_updating)
        return;
    kyFixtureLibrary* library = sceneLibrary();
    if (!library)
        return;
    // The edit belongs to the prototype of the edited row, also when the
    // cell was reached with the keyboard rather than by a click.
    if (row != m_selectedRow)
        onCellClicked(row, column);
    const int position = currentPosition(*library);
    QTableWidgetItem* cell = item(row, column);
    if (position < 0 || !cell)
        return;
    const QString text = cell->text();
    kyThroughConnectionTerm* prototype = library->termAt(position);
    auto* f = dynamic_cast<kyFixtureTerm*>(prototype);
    // A number column takes a number or nothing: the cell shows the value
    // it held again and a box says why.
    if (f && column >= 1 && column <= 3) {
        const QTableWidgetItem* header = horizontalHeaderItem(column);
        if (typedNumberRefused(this, window()->windowTitle(), header ? header->text() : QString(), text)) {
            // Nothing has been written yet, so the prototype still holds the value to put back.
            const double kept = column == 1 ? f->diameter : column == 2 ? f->length : f->forceN;
            // setText emits cellChanged again; the flag stops the restored text from coming back
            // here as a new edit.
            m_updating = true;
            cell->setText(cellText(kept));
            m_updating = false;
            return;
        }
    }
    // A name that the library file could not keep is refused the same way
    // (the file holds a name as one word: a blank once made the whole
    // library unreadable, and the next open took the built-in one instead).
    if (column == 0) {
        const QTableWidgetItem* header = horizontalHeaderItem(column);
        if (typedNameRefused(this, window()->windowTitle(), header ? header->text() : QString(),
                             kyKeptValues::fixtureNameProblem(text))) {
            m_updating = true;
            cell->setText(prototype->name);
            m_updating = false;
            return;
        }
    }
    // Placed after both checks, so a refused entry leaves neither a backup nor a modified library.
    backUp(*library, position);
    switch (column) {
    case 0: prototype->name = text; break;
    case 1: if (f) f->diameter = fieldValue(text); break;
    case 2: if (f) f->length = fieldValue(text); break;
    case 3:
        if (f) {
            // The cell holds a signed amount, not a vector: 5 on a normal of (0, 0, 1) is stored
            // as (0, 0, 5), and -5 points the other way.
            const float x = fieldValue(text);
            // The force along the prototype's normal, as the library file
            // keeps it: a drill's on its first part.
            if (auto* drill = dynamic_cast<kyDrillTerm*>(f))
                drill->setPrototypeForce(x);
            else
                f->setForceVector(prototype->normal * x);
        }
        break;
    default: return;
    }
    library->modified = true;
    library->parametersChanged = true;
}

void kyLibraryTable::onPressed()
{
    // sender is null when the slot is called directly and not through a button's signal; then
    // nothing happens.
    auto* button = qobject_cast<QColorButton*>(sender());
    if (!button)
        return;
    const int index = button->index;
    // A click on a button inside a cell does not reach the table as cellClicked, so the row is
    // made current by hand.
    onCellClicked(index, 4);
    kyFixtureLibrary* library = sceneLibrary();
    const int position = library ? currentPosition(*library) : -1;
    if (position < 0)
        return;
    auto* f = dynamic_cast<kyFixtureTerm*>(library->termAt(position));
    if (!f)
        return;
    const QColor chosen = prompts().color(this, QColor::fromRgba(f->color), QString());
    // A cancelled chooser gives no colour: nothing changes.
    if (!chosen.isValid())
        return;
    // The alpha byte is forced to opaque, so picking the red 0x00ff0000 stores 0xffff0000. The
    // comparison below then lets an unchanged colour pass without a backup or a modified mark.
    const uint32_t argb = 0xff000000u | (chosen.rgb() & 0x00ffffffu);
    if (argb == f->color)
        return;
    backUp(*library, position);
    f->color = argb;
    paintSwatch(argb);
    if (index >= 0 && index < m_buttons.size())
        m_buttons.at(index)->setIcon(QIcon(*m_swatch));
    library->modified = true;
    library->parametersChanged = true;
}
