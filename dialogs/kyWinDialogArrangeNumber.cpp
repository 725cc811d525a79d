/*
 * Asks how many new fasteners to place, by which of six levels and for which objective, then
 * starts the matching engine. The level decides which objective buttons, number fields and check
 * boxes can be used, and selects a default objective through the radio buttons. Their toggled
 * signals keep the objective flags current, and runEngine turns these into a single threshold
 * argument. Signals are connected only when a scene is open, and level changes are ignored until
 * m_ready is set.
 */
#include "kyWinDialogArrangeNumber.h"

#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeByNumberInstalled.h"
#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeProgress.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "workspace/kyNumberSpinBox.h"
#include "workspace/kyIntegerSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

kyWinDialogArrangeNumber::kyWinDialogArrangeNumber(QWidget* parent)
    : kyArrangeDialogBase(parent, QStringLiteral("Dialog_Arrange_Number"), QStringLiteral("Arrange by number"),
                          {QStringLiteral("Initial positioning"), QStringLiteral("Geodesic positioning"),
                           QStringLiteral("Iterative optimization with constant radius"),
                           QStringLiteral("Iterative optimization with descending radius"),
                           QStringLiteral("Iterative optimization until local optimum"),
                           QStringLiteral("Geodesic positioning 2 arrangements")},
                          10000)
{
    currentArrangeNumberDialog = this;
    resize(427, 492);
    m_labelHoleSize->setText(QStringLiteral("Number of new fasteners"));
    m_spinNumFasteners = new kyIntegerSpinBox(this);
    m_spinNumFasteners->setObjectName(QStringLiteral("m_spinNumFasteners"));
    m_spinNumFasteners->setRange(0, 1000);
    m_spinNumFasteners->setValue(30);
    // The grid is reached through the label's parent, again by an unchecked cast: the first item
    // of that parent's layout has to be a QGridLayout.
    static_cast<QGridLayout*>(m_labelHoleSize->parentWidget()->layout()->itemAt(0)->layout())
        ->addWidget(m_spinNumFasteners, 0, 1);

    // The three radio buttons share this parent, which makes Qt treat them as mutually exclusive
    // along with any other radio button in it. Checking one therefore unchecks another, and both
    // emit toggled.
    QWidget* group = m_locRadius->parentWidget();
    m_radioButtonGap = new QRadioButton(QStringLiteral("Minimize max gap"), group);
    m_radioButtonGap->setObjectName(QStringLiteral("m_radioButtonGap"));
    m_radioButtonPersent = new QRadioButton(QStringLiteral("Minimize % of points where gap >="), group);
    m_radioButtonPersent->setObjectName(QStringLiteral("m_radioButtonPersent"));
    m_radioButtonDeltaForces = new QRadioButton(QStringLiteral("Delta for forces field calculation"), group);
    m_radioButtonDeltaForces->setObjectName(QStringLiteral("m_radioButtonDeltaForces"));
    m_spinMaxGap = new kyNumberSpinBox(group);
    m_spinMaxGap->setObjectName(QStringLiteral("m_spinMaxGap"));
    m_spinMaxGap->setDecimals(4);
    m_spinMaxGap->setRange(0.0, 100.0);
    m_spinMaxGap->setSingleStep(0.05);
    m_spinMaxGap->setValue(0.2);
    m_labelMaxGapUnit = new QLabel(QStringLiteral("mm"), group);
    m_spinDeltaForces = new kyNumberSpinBox(group);
    m_spinDeltaForces->setObjectName(QStringLiteral("m_spinDeltaForces"));
    m_spinDeltaForces->setDecimals(5);
    m_spinDeltaForces->setRange(0.0, 100.2);
    m_spinDeltaForces->setSingleStep(0.01);
    m_spinDeltaForces->setValue(0.15);
    // New rows go below whatever the options grid already holds. The row number advances only with
    // the last widget of a row, so a button in columns 0 and 1 shares its row with the field in
    // column 2.
    int row = m_options->rowCount();
    m_options->addWidget(m_radioButtonGap, row++, 0, 1, 3);
    m_options->addWidget(m_radioButtonPersent, row, 0, 1, 2);
    auto* percent = new QHBoxLayout;
    percent->addWidget(m_spinMaxGap);
    percent->addWidget(m_labelMaxGapUnit);
    m_options->addLayout(percent, row++, 2);
    m_options->addWidget(m_radioButtonDeltaForces, row, 0, 1, 2);
    m_options->addWidget(m_spinDeltaForces, row++, 2);
    m_chkUseOldFasteners->setText(QStringLiteral("Rearrange previously installed fasteners "));

    if (!mainServices().currentScene())
        return;
    m_minimizeMaxGap = m_radioButtonGap->isChecked();
    m_minimizePercent = m_radioButtonPersent->isChecked();
    m_delta = m_radioButtonDeltaForces->isChecked();
    connect(m_optimizationLevel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogArrangeNumber::onOptLevelChanged);
    connect(m_radioButtonGap, &QRadioButton::toggled, this, &kyWinDialogArrangeNumber::onChangeRadioGap);
    connect(m_radioButtonPersent, &QRadioButton::toggled, this, &kyWinDialogArrangeNumber::onChangeRadioPersent);
    connect(m_radioButtonDeltaForces, &QRadioButton::toggled, this, &kyWinDialogArrangeNumber::onChangeDelta);
    // No objective applies to the initial positioning, so the buttons start disabled until a level
    // that uses them is picked.
    setObjectiveWidgets(false, false);
    finishConstruction();
}

kyWinDialogArrangeNumber::~kyWinDialogArrangeNumber()
{
    if (currentArrangeNumberDialog == this)
        currentArrangeNumberDialog = nullptr;
}

// The gap limit and its unit are disabled here whatever the arguments; they become usable only
// through the radio handlers, when the percentage objective is chosen. Call this before checking a
// button, as onOptLevelChanged does, or it would undo what the handler has just enabled.
void kyWinDialogArrangeNumber::setObjectiveWidgets(bool gapAndPercent, bool delta)
{
    m_radioButtonGap->setEnabled(gapAndPercent);
    m_radioButtonPersent->setEnabled(gapAndPercent);
    m_radioButtonDeltaForces->setEnabled(delta);
    m_spinMaxGap->setEnabled(false);
    m_labelMaxGapUnit->setEnabled(false);
    m_spinDeltaForces->setEnabled(delta);
}

void kyWinDialogArrangeNumber::onOptLevelChanged(int level)
{
    if (!m_ready)
        return;
    // Levels 1 and 5 are the two geodesic positionings. They work with the forces delta instead of
    // a gap objective and do not rearrange installed fasteners.
    const bool geodesic = level == 1 || level == 5;
    switch (level) {
    case 2:
        setSlider(true, 30);
        break;
    case 3:
    case 4:
        setSlider(true, 100);
        break;
    default:
        setSlider(false, 50);
        break;
    }
    m_chkUseOldFasteners->setEnabled(!geodesic);
    if (geodesic)
        m_chkSelected->setEnabled(false);
    // Levels 2 and 3 take an iteration count, reset to 2 at each change of level; the others are
    // fixed at 0.
    m_numIterations->setValue(level == 2 || level == 3 ? 2 : 0);
    m_numIterations->setEnabled(level == 2 || level == 3);
    if (geodesic) {
        setObjectiveWidgets(false, true);
        m_radioButtonDeltaForces->setChecked(true);
    } else if (level >= 2) {
        setObjectiveWidgets(true, false);
        // The maximum gap becomes the default objective again at levels 2 to 4. Moving from level
        // 2 with the percentage chosen to level 3 thus drops the percentage and leaves the gap
        // limit disabled.
        m_radioButtonGap->setChecked(true);
    } else {
        setObjectiveWidgets(false, false);
    }
    // Level 5 locks the number field, but runEngine still passes the value it holds.
    m_spinNumFasteners->setEnabled(level != 5);
}

// The two gap objectives are kept as opposites, so unchecking this button marks the percentage as
// chosen. When the delta button is the one being checked, onChangeDelta runs afterwards and clears
// both flags.
void kyWinDialogArrangeNumber::onChangeRadioGap(bool checked)
{
    m_minimizeMaxGap = checked;
    m_minimizePercent = !checked;
    m_spinMaxGap->setEnabled(!checked);
    m_labelMaxGapUnit->setEnabled(!checked);
}

void kyWinDialogArrangeNumber::onChangeRadioPersent(bool checked)
{
    m_minimizePercent = checked;
    m_minimizeMaxGap = !checked;
    m_spinMaxGap->setEnabled(checked);
    m_labelMaxGapUnit->setEnabled(checked);
}

void kyWinDialogArrangeNumber::onChangeDelta(bool checked)
{
    // Unchecking needs no work, because the handler of the newly checked button sets the gap
    // flags.
    if (!checked)
        return;
    m_delta = true;
    m_minimizeMaxGap = false;
    m_minimizePercent = false;
    m_spinDeltaForces->setEnabled(true);
}

int kyWinDialogArrangeNumber::runEngine(kyNetScene& scene, float radius, const QString& folder)
{
    const int algorithm = m_optimizationLevel->currentIndex();
    // One argument carries three cases: the gap limit for the percentage objective, -1 for the
    // maximum gap, and the forces delta for the geodesic levels. With the initial field values,
    // level 2 gives 0.2 with the percentage chosen and -1 without it, while level 1 gives 0.15.
    float threshold = m_minimizePercent ? float(m_spinMaxGap->value()) : -1.0f;
    bool rearrange = m_useOldFasteners;
    if (algorithm == 1 || algorithm == 5) {
        threshold = float(m_spinDeltaForces->value());
        // The rearrange box is disabled at these levels but may still be ticked from an earlier
        // one, so its value is overridden here.
        rearrange = false;
    }
    const int count = m_spinNumFasteners->value();
    const int iterations = m_numIterations->value();
    if (rearrange)
        return kyArrangeByNumberInstalled::arrangeByNumberWithInstalled(m_selectedOnly, scene, count, radius,
                                                                        algorithm, iterations, threshold,
                                                                        m_useGapCloud, folder);
    return kyArrangeByNumber::arrangeByNumber(m_selectedOnly, scene, count, radius, algorithm, iterations, threshold,
                                              m_useGapCloud, folder);
}

void kyWinDialogArrangeNumber::reportCompletion(int code)
{
    // Success is code 1 here, not 3 as in the dialog that arranges by gap.
    if (code != 1)
        return;
    // The bar shows the finished run beside the news.
    setProgressValue(100);
    prompts().information(mainServices().dialogParent(), QStringLiteral("autoArrange"),
                          QStringLiteral("Auto arrangement by number is complete"));
}

bool kyWinDialogArrangeNumber::keepOpenAfter(int code) const
{
    // Too many new fasteners for the free positions: the box said how many
    // there are, and the number can be corrected.
    return code == kyArrangeCode::TooFewPositions || code == 9;
}
