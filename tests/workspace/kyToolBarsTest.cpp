// The icon table, the two toolbars as built on their own (button order,
// shortcuts, initial states) and the context-menu override.

#include "common/kyIconTable.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <set>

namespace {

// The size of every image of the table: 16 x 16 tree, tab and menu icons,
// 64 x 64 axis letters, the two colour ramps, 32 x 32 the rest.
QSize expectedIconSize(int index)
{
    static const std::set<int> small = {0,  1,  2,  3,  30, 31, 32, 33, 34, 41, 53, 54, 55, 56, 57, 58,
                                        59, 63, 64, 65, 66, 67, 69, 70, 72, 82, 83, 84, 87, 88, 92, 93};
    if (small.count(index))
        return QSize(16, 16);
    if (index >= 7 && index <= 9)
        return QSize(64, 64);
    if (index == 60)
        return QSize(64, 16);
    if (index == 61)
        return QSize(108, 16);
    return QSize(32, 32);
}

// The toolbar's widgets left to right: action texts, "|" for a separator,
// "[name]" for a combo box, "<calc>" for the Calculate button, "<spacer>".
QStringList layoutOf(QToolBar& bar)
{
    QStringList out;
    for (QAction* a : bar.actions()) {
        if (a->isSeparator()) {
            out << "|";
        } else if (auto* wa = qobject_cast<QWidgetAction*>(a)) {
            QWidget* w = wa->defaultWidget();
            if (auto* box = qobject_cast<QComboBox*>(w))
                out << "[" + box->toolTip() + "]";
            else if (qobject_cast<QToolButton*>(w))
                out << "<calc>";
            else
                out << "<spacer>";
        } else {
            out << a->text();
        }
    }
    return out;
}

} // namespace

// Every entry but 27 and 29 names an image of the bundle at its size; both
// functions give the same image, the made size survives only for a missing
// image.
TEST(IconTable, EntriesAndSizes)
{
    EXPECT_EQ(iconPath(23), QStringLiteral(":tb_open.png"));
    EXPECT_EQ(iconPath(102), QStringLiteral(":tb_gap_arrows.png"));
    EXPECT_TRUE(iconPath(-1).isEmpty());
    EXPECT_TRUE(iconPath(kyIconCount).isEmpty());
    for (int i = 0; i < kyIconCount; ++i) {
        SCOPED_TRACE(i);
        const QImage image(iconPath(i));
        if (i == 27 || i == 29) {
            EXPECT_TRUE(image.isNull()) << "no image is drawn for " << qPrintable(iconPath(i));
            EXPECT_EQ(iconPixmap16(i).size(), QSize(16, 16));
            EXPECT_EQ(iconPixmap32(i).size(), QSize(32, 32));
            continue;
        }
        ASSERT_FALSE(image.isNull()) << qPrintable(iconPath(i));
        EXPECT_EQ(image.size(), expectedIconSize(i));
        EXPECT_EQ(iconPixmap16(i).size(), expectedIconSize(i));
        EXPECT_EQ(iconPixmap32(i).toImage(), iconPixmap16(i).toImage());
    }
    EXPECT_EQ(iconPixmap16(23).size(), QSize(32, 32));
    EXPECT_EQ(iconPixmap32(7).size(), QSize(64, 64));
}

// The main toolbar's buttons in their order, the only two shortcuts, and the
// states at construction; the selection tools start hidden.
TEST(MainToolBar, ButtonsShortcutsAndInitialStates)
{
    kyToolBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("Main Tool Bar"));
    EXPECT_EQ(bar.iconSize(), QSize(24, 24));
    EXPECT_EQ(bar.allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    const QStringList expected = {
        "Open project", "Close project", "Save project", "|", "Export net", "Undo", "Redo", "|", "Help", "|",
        "Add Fastener", "Add Rivet", "Add Drill", "Add Clamp", "Add Probe", "Select All", "Unselect All",
        "Select identical", "Unselect identical", "Select single", "Unselect single", "Select quad",
        "Unselect quad", "Finish group", "Point explore"};
    EXPECT_EQ(layoutOf(bar), expected);
    // The analysis tools, then the result boxes and Calculate: toolbars of
    // their own, in that order, shown and hidden with the main toolbar.
    QToolBar* analysis = bar.analysisBar();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->objectName(), QStringLiteral("Analysis Tool Bar"));
    EXPECT_EQ(analysis->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    EXPECT_EQ(analysis->iconSize(), QSize(24, 24));
    EXPECT_EQ(layoutOf(*analysis),
              QStringList({"Arrange by number", "Arrange by gap", "Arrange by probability", "|",
                           "Random gap generator", "Random force generator", "|", "Calculate forces",
                           "Calculate forces in nodes", "Calculate pressure", "|", "Create empty stage"}));
    QToolBar* results = bar.resultBar();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->objectName(), QStringLiteral("Result Tool Bar"));
    EXPECT_EQ(results->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    EXPECT_EQ(layoutOf(*results), QStringList({"[Result type]", "|", "[Selection mode]", "|",
                                               "[Visualization mode]", "|", "<calc>", "<spacer>"}));
    EXPECT_EQ(bar.calculateButton()->parentWidget(), results);

    for (int id = 0; id < kyToolBar::ActionCount; ++id) {
        QAction* a = bar.action(kyToolBar::ActionId(id));
        SCOPED_TRACE(qPrintable(a->text()));
        if (id == kyToolBar::Undo || id == kyToolBar::Redo)
            continue;
        const QString shortcut = id == kyToolBar::OpenProject   ? QStringLiteral("Ctrl+O")
                                 : id == kyToolBar::SaveProject ? QStringLiteral("Ctrl+S")
                                                                : QString();
        EXPECT_EQ(a->shortcut().toString(), shortcut);
    }
    // Redo takes Ctrl+Shift+Z and Ctrl+Y and the platform's keys; Undo the
    // platform's keys except Ctrl+Z, which fits the camera to the model, and
    // Alt+Backspace.
    for (const char* key : {"Ctrl+Shift+Z", "Ctrl+Y"})
        EXPECT_TRUE(bar.action(kyToolBar::Redo)->shortcuts().contains(QKeySequence(QString::fromLatin1(key))))
            << key;
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        EXPECT_TRUE(bar.action(kyToolBar::Redo)->shortcuts().contains(key)) << key.toString().toStdString();
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Undo))
        EXPECT_EQ(bar.action(kyToolBar::Undo)->shortcuts().contains(key), key != QKeySequence(QStringLiteral("Ctrl+Z")))
            << key.toString().toStdString();
    EXPECT_TRUE(bar.action(kyToolBar::Undo)->shortcuts().contains(QKeySequence(QStringLiteral("Alt+Backspace"))));
    EXPECT_EQ(bar.action(kyToolBar::AddDrill)->statusTip(), QStringLiteral("Add Drill"));
    EXPECT_EQ(bar.action(kyToolBar::ExportFastInExcel)->statusTip(),
              QStringLiteral("Export fastening data in CSV format"));
    EXPECT_FALSE(bar.selectionGroup()->isVisible());
    EXPECT_TRUE(bar.fixtureGroup()->isVisible());
    EXPECT_TRUE(bar.action(kyToolBar::SolidWire)->isChecked());
    EXPECT_FALSE(bar.action(kyToolBar::SeparateJunction)->isChecked());
    EXPECT_TRUE(bar.action(kyToolBar::LightOnOff)->isChecked());
    for (QComboBox* box : {bar.resultTypeBox(), bar.selectionModeBox(), bar.visualizationModeBox()}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isEditable());
        EXPECT_EQ(box->statusTip(), box->toolTip());
    }
    EXPECT_EQ(bar.resultTypeBox()->count(), 16);
    EXPECT_EQ(bar.resultTypeBox()->itemText(1), QStringLiteral("Initial gap"));
    EXPECT_EQ(bar.visualizationModeBox()->itemText(2), QStringLiteral("Empty holes"));
    EXPECT_EQ(bar.calcState(), kyToolBar::NoProject);
    EXPECT_FALSE(bar.calculateAction()->isEnabled());
    for (int code = 0; code < kyToolBar::modeCount; ++code)
        EXPECT_TRUE(bar.modeAction(code)->isCheckable());
    EXPECT_EQ(bar.modeAction(2), bar.action(kyToolBar::AddDrill));
    EXPECT_EQ(bar.modeAction(5), bar.action(kyToolBar::PointExplore));
    EXPECT_EQ(bar.modeAction(14), bar.action(kyToolBar::FinishGroup));
    EXPECT_EQ(bar.checkedModeIndex(), -1);
    // Without a main window there is nothing to connect to.
    EXPECT_TRUE(bar.unconnectedSlots().contains(QStringLiteral("onActionOpenProject()")));
    EXPECT_FALSE(bar.unconnectedSlots().contains(QStringLiteral("onActionAddFastener()")));
}

// The view toolbar: order, shortcuts ("Ctrl+Z" is zoom to fit), the checked
// and the disabled actions at construction.
TEST(ViewToolBar, ActionsShortcutsAndInitialStates)
{
    kyLeftToolBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("View Tool Bar"));
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    EXPECT_FALSE(bar.isMovable());
    const struct {
        kyLeftToolBar::ActionId id;
        const char* text;
        const char* shortcut;
        bool checked;
    } table[] = {
        {kyLeftToolBar::CameraRotate, "Camera rotate", "Ctrl+T", true},
        {kyLeftToolBar::CameraPan, "Camera pan", "Ctrl+P", false},
        {kyLeftToolBar::CameraSave, "Camera save", "", false},
        {kyLeftToolBar::CameraIsometric, "Camera isometric", "Ctrl+I", false},
        {kyLeftToolBar::CameraFront, "Camera front", "Ctrl+F", false},
        {kyLeftToolBar::CameraBack, "Camera back", "Ctrl+B", false},
        {kyLeftToolBar::CameraTop, "Camera top", "Ctrl+U", false},
        {kyLeftToolBar::CameraBottom, "Camera bottom", "Ctrl+D", false},
        {kyLeftToolBar::CameraLeft, "Camera left", "Ctrl+L", false},
        {kyLeftToolBar::CameraRight, "Camera right", "Ctrl+R", false},
        {kyLeftToolBar::ZoomFit, "Camera Zoom to fit model", "Ctrl+Z", false},
        {kyLeftToolBar::NoTexture, "No texture", "", true},
        {kyLeftToolBar::UserScale, "User scale range", "", false},
        {kyLeftToolBar::CalcForces, "Calculate forces for gap cloud", "", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        QAction* a = bar.action(row.id);
        EXPECT_EQ(a->text(), QString::fromLatin1(row.text));
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(row.shortcut));
        EXPECT_EQ(a->isChecked(), row.checked);
        EXPECT_FALSE(a->isEnabled());
    }
    EXPECT_TRUE(bar.action(kyLeftToolBar::CameraSave)->statusTip().isEmpty());
    EXPECT_EQ(bar.action(kyLeftToolBar::ZoomFit)->statusTip(), QStringLiteral("Camera Zoom to fit model"));
    EXPECT_FALSE(bar.mouseDragGroup()->isEnabled());
    EXPECT_FALSE(bar.orientationGroup()->isEnabled());
    // The display tools, from "No texture" on, form a second toolbar.
    QToolBar* display = bar.displayBar();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->objectName(), QStringLiteral("Display Tool Bar"));
    EXPECT_EQ(display->orientation(), Qt::Vertical);
    for (int id = 0; id < kyLeftToolBar::ActionCount; ++id) {
        QAction* a = bar.action(kyLeftToolBar::ActionId(id));
        EXPECT_EQ(display->actions().contains(a), id >= kyLeftToolBar::NoTexture) << a->text().toStdString();
        EXPECT_EQ(bar.actions().contains(a), id < kyLeftToolBar::NoTexture) << a->text().toStdString();
    }
    int separators = 0;
    for (QToolBar* column : {static_cast<QToolBar*>(&bar), display})
        for (QAction* a : column->actions())
            separators += a->isSeparator();
    EXPECT_EQ(separators, 9);
}

// A right click over either toolbar is taken by the toolbar: no menu of the
// main window opens.
TEST(ToolBars, RightClickOpensNoMenu)
{
    kyToolBar main;
    kyLeftToolBar view;
    for (QToolBar* bar : {static_cast<QToolBar*>(&main), static_cast<QToolBar*>(&view)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
        event.ignore();
        QCoreApplication::sendEvent(bar, &event);
        EXPECT_TRUE(event.isAccepted());
    }
}
