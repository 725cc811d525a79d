#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlWidget.h"

#include <QObject>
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
    // float, in the user's locale's form: a value the user leaves alone is
    // read back unchanged.
    const float f = float(value);
    if (!std::isfinite(f))
        return kyShownNumber(value, 'g', 6);
    int digits = 6;
    while (digits < 9 && QString::number(double(f), 'g', digits).toFloat() != f)
        ++digits;
    return kyShownNumber(double(f), 'g', digits);
}

float fieldValue(const QString& text)
{
    float v = 0.0f;
    if (kyReadTypedNumber(text, &v))
        return v;
    // A text in the C form that the user's locale reads otherwise ("12.345"
    // under German) is the C form's number: a typed text got here only if
    // typedNumberRefused passed it.
    bool ok = false;
    const float c = text.trimmed().toFloat(&ok);
    return ok && std::isfinite(c) ? c : 0.0f;
}

bool typedNumberRefused(QWidget* parent, const QString& title, const QString& field, const QString& text)
{
    float v = 0.0f;
    QString why;
    if (kyReadTypedNumber(text, &v, &why))
        return false;
    prompts().warning(parent, title,
                      QObject::tr("The field \"%1\" was not changed: %2.").arg(field, why));
    return true;
}

bool typedNameRefused(QWidget* parent, const QString& title, const QString& field, const QString& problem)
{
    if (problem.isEmpty())
        return false;
    prompts().warning(parent, title, QObject::tr("The field \"%1\" was not changed: %2.").arg(field, problem));
    return true;
}

QPixmap iconPixmap32(const char* resource)
{
    QPixmap pixmap(32, 32);
    pixmap.load(QString::fromLatin1(resource));
    return pixmap;
}
