/*
 * Lists the library elements of one kind in a tree and returns the index and name of the one
 * selected. The constructor fills the tree with a row per element and its measures below it;
 * onPressedSelect maps the current row back to a library index, tests it against the hole size and
 * ends the dialog. The library is borrowed and read again at Select, so it must stay unchanged
 * while the dialog is open.
 */
#include "kyWinDialogFixtureSelect.h"

#include "kyDialogSupport.h"

#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyFixtureTerm.h"
#include "common/kyNumberText.h"

#include <QErrorMessage>
#include <QIcon>

namespace {

// Shared by all dialogs of the process, one entry per kind code from 0 to 6. The two accessors
// guard the range: a code outside it reads as 0 and is not stored.
int lastRows[7] = {0, 0, 0, 0, 0, 0, 0};

const char* kindIcon(int kind)
{
    switch (kind) {
    case kyTERM_RIVET: return ":ico_rivet.png";
    case kyTERM_FASTENER: return ":ico_fastener.png";
    case kyTERM_CLAMP: return ":ico_clamp.png";
    case kyTERM_PROBE: return ":ico_probe.png";
    case kyTERM_DRILL: return ":ico_swirl.png";
    default: return ":ico_fastener.png";
    }
}

// printf's "%W.Pf" in the user's locale's form ("4,800" under German).
QString fixed(int width, int precision, double value)
{
    return kyShownNumber(value, width, 'f', precision);
}

} // namespace

int kyWinDialogFixtureSelect::lastChosenRow(int kind)
{
    return kind >= 0 && kind < 7 ? lastRows[kind] : 0;
}

void kyWinDialogFixtureSelect::setLastChosenRow(int kind, int row)
{
    if (kind >= 0 && kind < 7)
        lastRows[kind] = row;
}

kyWinDialogFixtureSelect::kyWinDialogFixtureSelect(float size, const kyFixtureLibrary* lib, int k, QWidget* parent)
    : QDialog(parent)
    , holeSize(size)
    , library(lib)
    , kind(k)
{
    setupUi(this);
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_buttonSelect, &QPushButton::pressed, this, &kyWinDialogFixtureSelect::onPressedSelect);

    const bool showSize = kind != kyTERM_CLAMP && kind != kyTERM_DRILL && holeSize != noHoleSize;
    m_labelHoleSize->setVisible(showSize);
    m_lineHoleSize->setVisible(showSize);
    m_lineHoleSize->setText(fixed(5, 3, holeSize));

    const QIcon icon(iconPixmap32(kindIcon(kind)));
    m_treeElements->setHeaderLabels({tr("Fastening"), tr("Value")});
    m_treeElements->setColumnWidth(0, 200);
    m_treeElements->setColumnWidth(1, 50);
    m_treeElements->clear();
    const int total = library ? library->prototypes.size() : 0;
    for (int i = 0; i < total; ++i) {
        const kyThroughConnectionTerm* t = library->termAt(i);
        if (t->type != kind)
            continue;
        auto* row = new QTreeWidgetItem(m_treeElements);
        row->setText(0, t->name);
        row->setIcon(0, icon);
        const auto* f = dynamic_cast<const kyFixtureTerm*>(t);
        // The label is added even when the element is no fixture; its value then stays blank
        // instead of showing the 0 passed in.
        const auto detail = [row, f](const QString& label, int width, double value) {
            auto* item = new QTreeWidgetItem(row);
            item->setText(0, label);
            if (f)
                item->setText(1, fixed(width, 3, value));
        };
        detail(tr("Diameter, mm"), 6, f ? f->diameter : 0.0);
        detail(tr("Length, mm"), 5, f ? f->length : 0.0);
        detail(tr("Force, daN"), 5, f ? f->force.z : 0.0);
    }
    int current = lastChosenRow(kind);
    if (current >= total)
        current = 0;
    m_treeElements->setCurrentItem(m_treeElements->topLevelItem(current));

    errorBox = new QErrorMessage(this);
}

kyWinDialogFixtureSelect::~kyWinDialogFixtureSelect() = default;

void kyWinDialogFixtureSelect::onPressedSelect()
{
    QTreeWidgetItem* item = m_treeElements->currentItem();
    if (!item) {
        done(NothingCurrent);
        return;
    }
    QTreeWidgetItem* element = item->parent() ? item->parent() : item;
    const int k = m_treeElements->indexOfTopLevelItem(element);
    // Stored before the width test, so an element that is then refused is remembered too.
    setLastChosenRow(kind, k);
    int j = -1;
    // Tree rows count just the elements of this kind, so the library is walked with the same
    // filter until n reaches k. In a library of rivet, fastener, rivet, row 1 of the rivets is
    // index 2.
    for (int i = 0, n = 0; library && i < library->prototypes.size(); ++i) {
        if (library->termAt(i)->type != kind)
            continue;
        if (n++ == k) {
            j = i;
            break;
        }
    }
    if (j < 0) {
        done(NothingCurrent);
        return;
    }
    const auto* f = dynamic_cast<const kyFixtureTerm*>(library->termAt(j));
    // A diameter equal to the hole size passes. A refusal leaves the dialog open and selectedIndex
    // as it was, so the user can pick another. With noHoleSize no realistic diameter is larger,
    // and the test lets the element through.
    if (f && f->isHoleFixture() && f->diameter > holeSize) {
        errorBox->showMessage(tr("Inner Diameter should be less then Hole Size.") + QLatin1Char(' ')
                              + kyShownNumber(f->diameter) + QStringLiteral(" > ") + kyShownNumber(holeSize));
        return;
    }
    selectedIndex = j;
    selectedName = element->text(0);
    done(Chosen);
}
