#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "view3d/kyGlWidget.h"

#include <QPixmap>

#include <cmath>

kyNetScene* dialogScene()
{
    return mainServices().currentScene();
}

kyGlWidget* dialogView()
{
    return mainServices().viewWidget();
}

void repaintDialogView()
{
    if (kyGlWidget* view = dialogView()) {
        view->update();
        view->repaintNow();
    }
}

QString fieldText(double value)
{
    return QString::number(value, 'g', 6);
}

float fieldValue(const QString& text)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    return ok && std::isfinite(v) ? v : 0.0f;
}

QPixmap iconPixmap32(const char* resource)
{
    QPixmap pixmap(32, 32);
    pixmap.load(QString::fromLatin1(resource));
    return pixmap;
}
