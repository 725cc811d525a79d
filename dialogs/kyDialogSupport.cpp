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
    // The shortest text of six to nine digits that reads back as the same
    // float: a value the user leaves alone is read back unchanged.
    const float f = float(value);
    if (!std::isfinite(f))
        return QString::number(value, 'g', 6);
    for (int digits = 6; digits < 9; ++digits) {
        const QString text = QString::number(double(f), 'g', digits);
        if (text.toFloat() == f)
            return text;
    }
    return QString::number(double(f), 'g', 9);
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
