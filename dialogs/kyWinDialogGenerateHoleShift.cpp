/*
 * Builds a small modeless-or-modal dialog in code and, on Apply, gives the holes of the current
 * scene new shifts. The constructor lays out three distribution choices and a diameter. Apply
 * turns them into a mode number and a float, seeds the random generator, and hands both to
 * kyRandomForceTest::generateHoleShifts, which works on the scene itself. The count of skipped
 * holes it returns goes into the closing message, and the dialog then closes as accepted. Without
 * a current scene nothing is seeded or changed.
 */
#include "kyWinDialogGenerateHoleShift.h"

#include "arrangement/kyRandomForceTest.h"

#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyMessageText.h"
#include "common/kyRandom.h"
#include "workspace/kyNumberSpinBox.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

kyWinDialogGenerateHoleShift::kyWinDialogGenerateHoleShift(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_TestHole_Shift"));
    setWindowTitle(tr("Hole shift generator"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Numbers are shown and typed with a decimal point whatever the system's language; the spin
    // box and button box below take this same locale.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(329, 232);

    auto* group = new QGroupBox(tr("Hole shift generator"), this);
    group->setObjectName(QStringLiteral("groupBox_7"));
    auto* grid = new QGridLayout(group);
    m_radioRandom = new QRadioButton(tr("Uniform distribution"), group);
    m_radioRandom->setObjectName(QStringLiteral("m_radioRandom"));
    m_radioNormal = new QRadioButton(tr("Normal distribution"), group);
    m_radioNormal->setObjectName(QStringLiteral("m_radioNormal"));
    m_radioNormal->setChecked(true);
    m_radioConst = new QRadioButton(tr("Constant value (test)"), group);
    m_radioConst->setObjectName(QStringLiteral("m_radioConst"));
    auto* label13 = new QLabel(tr("Diameter, mm"), group);
    label13->setObjectName(QStringLiteral("label_13"));
    m_spinDeviation = new kyNumberSpinBox(group);
    m_spinDeviation->setObjectName(QStringLiteral("m_spinDeviation"));
    m_spinDeviation->setLocale(locale());
    // Decimals come before the range and value because QDoubleSpinBox rounds both to the precision
    // in force.
    m_spinDeviation->setDecimals(4);
    m_spinDeviation->setRange(0.0, 100.0);
    m_spinDeviation->setSingleStep(0.1);
    m_spinDeviation->setValue(0.2);
    grid->addWidget(m_radioRandom, 0, 0, 1, 2);
    grid->addWidget(m_radioNormal, 1, 0, 1, 2);
    grid->addWidget(m_radioConst, 2, 0, 1, 2);
    grid->addWidget(label13, 3, 0);
    grid->addWidget(m_spinDeviation, 3, 1);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    m_buttonBox->setLocale(locale());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_buttonBox);

    // Apply has its own button role, so the box emits neither accepted nor rejected for it and its
    // click must be connected directly. Close has the reject role and arrives through rejected.
    connect(m_buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &kyWinDialogGenerateHoleShift::onButtonAccepted);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &kyWinDialogGenerateHoleShift::onButtonRejected);
}

void kyWinDialogGenerateHoleShift::onButtonAccepted()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // Seeding has to precede the generation, otherwise the seed reported below would not belong to
    // these shifts.
    m_seed = seedRandomFromTime();
    // 0 is uniform, 1 normal, 2 constant; the same number indexes kinds below, so the two orders
    // must stay in step.
    const int mode = m_radioRandom->isChecked() ? 0 : m_radioNormal->isChecked() ? 1 : 2;
    mainServices().loadingProgress(0, 0);
    const int skipped = kyRandomForceTest::generateHoleShifts(*scene, mode, float(m_spinDeviation->value()));
    mainServices().loadingProgress(1, 0);
    // Said in the window after the dialog closes, with the seed that repeats
    // the shifts.
    const int holes = scene->holes.size();
    const char* const kinds[] = {"uniform", "normal", "constant"};
    // Skipped holes are taken off the total: with 10 holes and 3 skipped, the message counts 7 and
    // the addition below names the 3.
    kyMessageText text = kyMessageText(tr("Hole shifts of %1 generated (%2 distribution, diameter %3 mm, seed %4)"))
                             .arg(counted(holes - skipped, QStringLiteral("hole")), QString::fromLatin1(kinds[mode]),
                                  kyMessageText::number(m_spinDeviation->value()), QString::number(m_seed));
    if (skipped > 0)
        text += tr("; %1 without a sub-area kept theirs").arg(counted(skipped, QStringLiteral("hole")));
    // Only the 3-D problem reads the shifts: in two dimensions the results
    // stay those of the inputs in force (the generator shows the indicator
    // as their fingerprint says).
    if (!scene->solveSettings.solve3d)
        text += tr("; the 2D problem (Customize > Solver) does not read them");
    mainServices().reportDone(text);
    accept();
}

void kyWinDialogGenerateHoleShift::onButtonRejected()
{
    reject();
}
