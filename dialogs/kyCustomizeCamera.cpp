/*
 * Keeps the wheel zoom factor and direction the same in the controls, the stored settings and the
 * live view. The constructor loads both settings into the controls and hands the direction to the
 * view. After that each change is saved and applied as it happens, without waiting for a button;
 * without a view it is only saved.
 */
#include "kyCustomizeCamera.h"

#include "kyDialogSupport.h"

#include "common/kySessionLog.h"
#include "view3d/kyGlWidget.h"

#include <QSettings>

namespace {
// Both keys go through tr() on reading and on writing. Dropping it on one side would make the two
// use different keys wherever a translation exists.
const char* const wheelKey = "pxt_CameraMouseWheelKoef5";
const char* const reverseKey = "CameraReverseWheel5";
constexpr int defaultWheel = 12;
} // namespace

kyCustomizeCamera::kyCustomizeCamera()
{
    setupUi(this);
    // The range comes first because setValue() clamps to the range in force: with QSlider's
    // default upper limit of 99, a stored 100 would become 99.
    m_sliderCamWheel->setRange(3, 100);
    QSettings* settings = appSettings();
    const int wheel = settings->value(tr(wheelKey), defaultWheel).toInt();
    // A value out of range falls back to the default, not to the nearest limit: 150 gives 12, not
    // 100. Text that is no number reads as 0 and also gives 12.
    m_sliderCamWheel->setValue(wheel >= 3 && wheel <= 100 ? wheel : defaultWheel);
    const bool reverse = settings->value(tr(reverseKey), false).toBool();
    m_checkCamReverseZoom->setChecked(reverse);
    if (kyGlWidget* view = dialogView())
        view->reverseWheel = reverse;
    connect(m_sliderCamWheel, &QSlider::valueChanged, this, &kyCustomizeCamera::onSliderValue);
    connect(m_button1, &QPushButton::pressed, this, &kyCustomizeCamera::onButton1Pressed);
    connect(m_checkCamReverseZoom, &QCheckBox::stateChanged, this, &kyCustomizeCamera::onCheckCamReverseZoom);
}

void kyCustomizeCamera::onSliderValue(int value)
{
    appSettings()->setValue(tr(wheelKey), value);
    if (kyGlWidget* view = dialogView())
        view->setWheelZoomCoefficient(value);
}

void kyCustomizeCamera::onButton1Pressed()
{
    // The slider's valueChanged signal does the saving and applying through onSliderValue(); at 12
    // already, nothing is emitted.
    m_sliderCamWheel->setValue(defaultWheel);
}

void kyCustomizeCamera::onCheckCamReverseZoom(int state)
{
    const bool reverse = state == Qt::Checked;
    appSettings()->setValue(tr(reverseKey), reverse);
    if (kyGlWidget* view = dialogView())
        view->reverseWheel = reverse;
}
