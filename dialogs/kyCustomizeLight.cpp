/*
 * Loads the stored light angle and on/off state into the controls and previews a new direction
 * while the dial turns. The dial's value goes to the angle box and through setLightAngle() to the
 * view; nothing is written to the settings here.
 */
#include "kyCustomizeLight.h"

#include "kyDialogSupport.h"

#include "common/kySessionLog.h"
#include "view3d/kyGlWidget.h"

#include <QSettings>

#include <cmath>

kyCustomizeLight::kyCustomizeLight()
{
    setupUi(this);
    QSettings* settings = appSettings();
    storedAngle = settings->value(tr("pxt_light_angle"), 0.0f).toFloat();
    const bool on = settings->value(tr("pxt_light_on"), true).toBool();
    light_angle->setValue(storedAngle);
    light_on->setChecked(on);
    connect(m_lightDial, &QDial::valueChanged, this, &kyCustomizeLight::onSliderMoved);
}

void kyCustomizeLight::onSliderMoved(int value)
{
    // No slot of this class is connected to the angle box, so the light is set by the separate
    // call below.
    light_angle->setValue(value);
    setLightAngle(float(value));
}

void kyCustomizeLight::setLightAngle(float degrees)
{
    // Converts degrees to radians, 6.2831855 being 2 pi: 90 degrees gives about 1.5708 and a
    // position of about (0, 5, 3).
    const float r = degrees * 6.2831855f / 360.0f;
    if (kyGlWidget* view = dialogView())
        view->setLightPosition(5.0f * std::cos(r), 5.0f * std::sin(r), 3.0f, 0.0f);
    repaintDialogView();
}
