#pragma once
// Helpers of the dialog tests: a small in-memory scene, the scene and view
// made current for the dialogs, dialogs run modally and driven by timers,
// and pictures of the dialogs.

#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QDialog;
class QWidget;
class kyGlWidget;
class kyHoleTerm;

#include <ostream>

// Readable values in the tests' messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kytest {

// Parts "Skin", "Frame", "Strap" (indices 0, 1, 2), no nets.
std::unique_ptr<kyNetScene> makeDialogScene();
// A hole through the parts at (x, y) (start point z = the part index), in
// its diameter group, with normal (0, 0, 1).
kyHoleTerm* addDialogHole(kyNetScene& scene, const QVector<int>& parts, float x, float y, float size,
                          const QString& name);
// A current stage named "Stage" when the scene has none.
void ensureStage(kyNetScene& scene);
// A generated project (the generator's options args) opened into a new
// scene; null, with a test failure, when that fails.
std::unique_ptr<kyNetScene> openGeneratedProject(const QString& tag, const QStringList& args,
                                                 kyGlWidget* view = nullptr);

// The settings store of one test while it lives: a fresh folder, with the
// application's settings object made afresh in it; afterwards the test
// run's store again.
class SettingsFolder
{
public:
    explicit SettingsFolder(const QString& tag);
    ~SettingsFolder();
};

// Makes the scene and the view those of the main window's services while it
// lives (the headless services: no window in the tests).
class CurrentScene
{
public:
    explicit CurrentScene(kyNetScene* scene, kyGlWidget* view = nullptr);
    ~CurrentScene();
};

// The prompt service of a modal test: dialogs run their real modal loop
// (driven by the steps below), every other prompt is answered as the
// unattended service does (queued answers first). In force while it lives.
class ModalPrompts : public kyUnattendedPrompts
{
public:
    ModalPrompts();
    ~ModalPrompts() override;
    using kyPromptService::exec;
    int exec(QDialog* dialog, int unattendedResult) override;
};

// ModalPrompts that call a function of the test whenever a box is shown
// (before it is answered), to note what the window shows meanwhile.
class WatchingPrompts : public ModalPrompts
{
public:
    explicit WatchingPrompts(std::function<void()> atBox) : m_atBox(std::move(atBox)) {}
    int message(QWidget* parent, Icon icon, const QString& title, const QString& text, int buttons,
                int defaultButton) override
    {
        if (m_atBox)
            m_atBox();
        return ModalPrompts::message(parent, icon, title, text, buttons, defaultButton);
    }

private:
    std::function<void()> m_atBox;
};

// Runs the dialog modally through the prompt service; each step acts, in
// order, on the next modal dialog that becomes active (the dialog itself
// first, then any dialog it opens). A dialog still waiting for input half
// a second after the last step ended is closed with -99, and steps that
// find no dialog for two minutes fail the test, so a test never hangs.
using ModalStep = std::function<void(QWidget* modal)>;
int runModal(QDialog& dialog, const QList<ModalStep>& steps);
// The same around any action that opens modal dialogs itself.
void driveModal(const QList<ModalStep>& steps, const std::function<void()>& action);

// Clicks the button as a user does: on its text, near its left end (a
// check box or radio button reacts to clicks on its indicator and text
// only).
void clickButton(QAbstractButton* button);

// Folder of the dialog pictures: $KYLN_DIALOG_PICTURES, else a folder of the
// test run.
QString pictureFolder();
// Shows the widget, lays it out and saves its picture as name.png; false
// when the grab is empty or the file cannot be written.
bool savePicture(QWidget& widget, const QString& name);
// The texts of the labels, buttons and group titles inside the widget that
// are wider than the room they have or lower than a line (cut off), as
// "object name: text".
QStringList cutOffTexts(QWidget& widget);

} // namespace kytest
