#pragma once
// What the dialogs share: the open scene and the view through the main
// window's services, the repaint, and the number texts of the dialog fields.

#include <QString>

class QPixmap;
class QWidget;
class kyGlWidget;
class kyNetScene;

// The open project's scene, null while no project is open.
kyNetScene* dialogScene();
// The 3-D view, null without a window.
kyGlWidget* dialogView();
// Redraws the view at once (when it is shown).
void repaintDialogView();
// A number as the dialog fields show it: 'g' with six significant digits,
// more (up to nine) where six would not read back as the same float, in the
// user's locale's form ("4,8" under German).
QString fieldText(double value);
// A field's number, typed in the C form or in the form of the user's
// locale (kyReadTypedNumber), or shown by the dialog (fieldText): its float
// value, 0 for a text that is none of these or lies outside the float
// range. The dialogs take a typed field's value only after
// typedNumberRefused let it pass.
float fieldValue(const QString& text);
// Whether the text a user typed into a number field is refused: then a
// warning box over the parent (titled `title`) names the field and says
// why (kyReadTypedNumber's reason: no number, two readings, too large or
// too small), and that the field was not changed.
bool typedNumberRefused(QWidget* parent, const QString& title, const QString& field, const QString& text);
// Whether a name typed into a field is refused because the project's files
// could not keep it (`problem`, from kyKeptValues, says why; empty: not
// refused): then a warning box over the parent names the field and says why,
// and that the field was not changed.
bool typedNameRefused(QWidget* parent, const QString& title, const QString& field, const QString& problem);
// The icon of the program's icon set at 32 x 32 pixels.
QPixmap iconPixmap32(const char* resource);
