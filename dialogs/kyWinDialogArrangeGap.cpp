/*
 * Asks for a required gap in millimetres and one of four optimization levels, then passes them to
 * the gap arrangement engine together with the radius and folder given to runEngine. The chosen
 * level sets the slider and the iteration count, which runEngine reads back from the widgets. The
 * engine's result codes decide whether success is announced and whether the dialog stays open for
 * a corrected gap.
 */
#include "kyWinDialogArrangeGap.h"

#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeProgress.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "workspace/kyNumberSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

kyWinDialogArrangeGap::kyWinDialogArrangeGap(QWidget* parent)
    : kyArrangeDialogBase(parent, QStringLiteral("Dialog_Arrange_Gap"), QStringLiteral("Arrange by gap"),
                          {QStringLiteral("Initial positioning"),
                           QStringLiteral("Iterative optimization with constant radius"),
                           QStringLiteral("Iterative optimization with descending radius"),
                           QStringLiteral("Iterative optimization until local optimum")},
                          100000)
{
    currentArrangeGapDialog = this;
    resize(427, 374);
    m_labelHoleSize->setText(QStringLiteral("Required gap, mm"));
    m_spinGap = new kyNumberSpinBox(this);
    m_spinGap->setObjectName(QStringLiteral("m_spinGap"));
    // Decimals come before the range: QDoubleSpinBox rounds its limits to the decimals in force,
    // and at its default of two the minimum 0.001 would become 0.
    m_spinGap->setDecimals(4);
    m_spinGap->setRange(0.001, 100.0);
    m_spinGap->setSingleStep(0.05);
    m_spinGap->setValue(0.2);
    // The cast is unchecked, so the first item of the dialog's layout must stay a QGridLayout.
    static_cast<QGridLayout*>(layout()->itemAt(0)->layout())->addWidget(m_spinGap, 0, 1);
    m_chkUseOldFasteners->setText(QStringLiteral("Rearrange previously installed fasteners"));
    if (!mainServices().currentScene())
        return;
    connect(m_optimizationLevel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogArrangeGap::onOptLevelChanged);
    finishConstruction();
}

kyWinDialogArrangeGap::~kyWinDialogArrangeGap()
{
    // A dialog built later may have taken the pointer over; it is then left alone.
    if (currentArrangeGapDialog == this)
        currentArrangeGapDialog = nullptr;
}

void kyWinDialogArrangeGap::onOptLevelChanged(int level)
{
    if (!m_ready)
        return;
    if (level == 1)
        setSlider(true, 30);
    else if (level == 2 || level == 3)
        setSlider(true, 100);
    else
        setSlider(false, 50);
    // Levels 1 and 2 start at 2 iterations and can be edited; levels 0 and 3 are fixed at 0.
    // Changing the level discards a count typed before.
    m_numIterations->setValue(level == 1 || level == 2 ? 2 : 0);
    m_numIterations->setEnabled(level == 1 || level == 2);
}

int kyWinDialogArrangeGap::runEngine(kyNetScene& scene, float radius, const QString& folder)
{
    const float required = float(m_spinGap->value());
    const int algorithm = m_optimizationLevel->currentIndex();
    const int iterations = m_numIterations->value();
    if (m_useOldFasteners)
        return kyArrangeByGap::arrangeByGapWithInstalled(m_selectedOnly, scene, required, radius, algorithm,
                                                         iterations, m_useGapCloud, folder);
    return kyArrangeByGap::arrangeByGap(m_selectedOnly, scene, required, radius, algorithm, iterations,
                                        m_useGapCloud, folder);
}

bool kyWinDialogArrangeGap::keepOpenAfter(int code) const
{
    // A required gap already kept, or out of reach: the box said which, and
    // the gap can be corrected.
    return code == 4 || code == 8 || code == 5 || code == 10 || code == kyArrangeCode::GapNotReached;
}

void kyWinDialogArrangeGap::reportCompletion(int code)
{
    // Code 3 alone is announced here as success.
    if (code != 3)
        return;
    // The bar shows the finished run beside the news.
    setProgressValue(100);
    prompts().information(mainServices().dialogParent(), QStringLiteral("autoArrange"),
                          QStringLiteral("Auto arrangement by gap is complete"));
}
