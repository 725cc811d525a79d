/*
 * Shows the current colours as small icons on buttons and, when one is pressed, asks for a new
 * colour and applies it. The colour slots share one order: fetch the scene or view, ask, leave on
 * an invalid colour, store, refresh the button's icon, update what depends on the colour, repaint.
 * The part buttons share the slot onPressed(), which learns the part from the index kept in the
 * button. Font and part colours are stored as packed 32-bit values, the others as QColor.
 */
#include "kyCustomizeColors.h"

#include "QColorButton.h"
#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"

#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace {

// Packs the colour as 0xAARRGGBB with alpha forced to 255: pure red gives 0xffff0000, whatever its
// alpha was. QColor::fromRgba() reads the same layout back.
uint32_t opaque(const QColor& c)
{
    return 0xff000000u | (c.rgb() & 0x00ffffffu);
}

} // namespace

kyCustomizeColors::kyCustomizeColors()
{
    setupUi(this);
    // clear() also removes the headers, so the labels are set after it, and after the column
    // count, since only existing columns take a label.
    m_partColors->clear();
    m_partColors->setColumnCount(2);
    m_partColors->setHorizontalHeaderLabels({tr("Part Name"), tr("Color")});
    m_partColors->horizontalHeader()->setStretchLastSection(true);
    // One scratch pixmap serves every button. It must exist before the first setSwatch() call
    // below.
    m_swatch = new QPixmap(16, 16);
    kyNetScene* scene = dialogScene();
    if (scene) {
        m_partColors->setRowCount(scene->project.partCount);
        for (int i = 0; i < scene->project.partCount; ++i) {
            m_partColors->setItem(i, 0, new QTableWidgetItem(scene->getPartName(i)));
            // The table owns the button as its cell widget; partButtons only refers to it.
            auto* button = new QColorButton(m_partColors);
            button->index = i;
            button->setFlat(true);
            setSwatch(button, QColor::fromRgba(scene->partColours[i]));
            m_partColors->setCellWidget(i, 1, button);
            connect(button, &QPushButton::pressed, this, &kyCustomizeColors::onPressed);
            partButtons.append(button);
        }
        setSwatch(m_btnFontColor, QColor::fromRgba(scene->fontColour));
        setSwatch(m_btnGridColor, scene->gridColour);
        if (const kyGlWidget* view = dialogView())
            setSwatch(m_btnBGColor, view->backgroundColor);
        setSwatch(m_btnNetColor, scene->netColour);
    }
    connect(m_btnFontColor, &QPushButton::pressed, this, &kyCustomizeColors::onFontColorPressed);
    connect(m_btnGridColor, &QPushButton::pressed, this, &kyCustomizeColors::onGridColorPressed);
    connect(m_btnBGColor, &QPushButton::pressed, this, &kyCustomizeColors::onBGColorPressed);
    connect(m_btnNetColor, &QPushButton::pressed, this, &kyCustomizeColors::onNetColorPressed);
}

kyCustomizeColors::~kyCustomizeColors()
{
    // QPixmap is no QObject, so no parent would free it.
    delete m_swatch;
}

void kyCustomizeColors::setSwatch(QAbstractButton* button, const QColor& colour)
{
    // QPixmap shares its data implicitly: refilling it detaches it from the icons made before,
    // which keep their colours.
    m_swatch->fill(colour);
    button->setIcon(QIcon(*m_swatch));
}

QColor kyCustomizeColors::chooseColor(const QColor& current)
{
    return prompts().color(this, current, QString());
}

void kyCustomizeColors::onFontColorPressed()
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    const QColor c = chooseColor(QColor::fromRgba(scene->fontColour));
    if (!c.isValid())
        return;
    scene->fontColour = opaque(c);
    setSwatch(m_btnFontColor, c);
    scene->updateLabelStyle();
    repaintDialogView();
}

void kyCustomizeColors::onGridColorPressed()
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    const QColor c = chooseColor(scene->gridColour);
    if (!c.isValid())
        return;
    scene->gridColour = c;
    setSwatch(m_btnGridColor, c);
    // The colour is stored first because neither update takes it as an argument. The line objects
    // are updated along with the grid lines.
    scene->updateGridLinesColor();
    scene->updateLineObjectsColor();
    repaintDialogView();
}

void kyCustomizeColors::onBGColorPressed()
{
    kyGlWidget* view = dialogView();
    if (!view)
        return;
    const QColor c = chooseColor(view->backgroundColor);
    if (!c.isValid())
        return;
    view->setBackgroundColor(c);
    setSwatch(m_btnBGColor, c);
    // The legend labels have palettes of their own, so they are matched to the new background
    // here; either label may be null.
    if (kyNetScene* scene = dialogScene())
        for (QLabel* label : {scene->holeLegendLabel, scene->resultLegendLabel})
            if (label)
                label->setPalette(QPalette(c));
    repaintDialogView();
}

void kyCustomizeColors::onNetColorPressed()
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    const QColor c = chooseColor(scene->netColour);
    if (!c.isValid())
        return;
    scene->netColour = c;
    setSwatch(m_btnNetColor, c);
    repaintDialogView();
}

void kyCustomizeColors::onPressed()
{
    kyNetScene* scene = dialogScene();
    // sender() is set only while a signal is being delivered, so a direct call of this slot
    // returns without effect.
    auto* button = qobject_cast<QColorButton*>(sender());
    if (!scene || !button)
        return;
    const int part = button->index;
    // The index was given when the table was built, while the part count is read from the present
    // scene. Both limits are checked before the index reaches partColours and partMeshes.
    if (part < 0 || part >= scene->project.partCount || part >= kyGlScene::maxParts)
        return;
    const QColor c = chooseColor(QColor::fromRgba(scene->partColours[part]));
    if (!c.isValid())
        return;
    scene->partColours[part] = opaque(c);
    setSwatch(button, c);
    // A part without a mesh still keeps its new colour in partColours. The secondary colours are
    // set only for a mesh that has secondary vertices.
    if (kyGlStl* mesh = scene->partMeshes[part]) {
        mesh->setColor(c);
        if (mesh->secondaryVertexCount > 0)
            mesh->setSecondaryColors(c);
        mesh->setVertexColors(c);
    }
    repaintDialogView();
}
