#include "kyDialogTestSupport.h"

#include "kyGenTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyPartRecord.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kySessionLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace kytest {

std::unique_ptr<kyNetScene> makeDialogScene()
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    const char* names[] = {"Skin", "Frame", "Strap"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new kyPartRecord(QString::fromLatin1(names[i]));
        r->number = i;
        scene->partRecords.append(r);
        scene->project.partNames[i] = QString::fromLatin1(names[i]);
    }
    scene->project.partCount = 3;
    scene->sceneBox = kyBox3d(kyV3d(0, 0, 0), kyV3d(100, 100, 10));
    return scene;
}

kyHoleTerm* addDialogHole(kyNetScene& scene, const QVector<int>& parts, float x, float y, float size,
                          const QString& name)
{
    auto* h = new kyHoleTerm;
    h->name = name;
    h->size = size;
    h->normal = kyV3d(0, 0, 1);
    for (int p : parts) {
        h->partIndices.append(p);
        h->startPositions.append(kyV3d(x, y, float(p)));
        h->endPositions.append(kyV3d(x, y, float(p) + 1.0f));
        h->partTransforms.append(kyMatrix4x4());
    }
    scene.holes.append(h);
    scene.addHoleToDiameterGroup(h);
    return h;
}

void ensureStage(kyNetScene& scene)
{
    if (scene.currentStage < 0)
        scene.createStage(QStringLiteral("Stage"));
}

std::unique_ptr<kyNetScene> openGeneratedProject(const QString& tag, const QStringList& args, kyGlWidget* view)
{
    QString dir;
    if (!generateProject(tag, args, dir))
        return nullptr;
    headlessServices().setDataPath(dir);
    auto scene = std::make_unique<kyNetScene>(view);
    setErrorDetail(QString());
    const int code = scene->openProject(dir + "/proj.kvr");
    EXPECT_EQ(code, 0) << errorDetail.toStdString();
    return code == 0 ? std::move(scene) : nullptr;
}

SettingsFolder::SettingsFolder(const QString& tag)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, freshDir(tag));
    restartAppSettings();
}

SettingsFolder::~SettingsFolder()
{
    restartAppSettings();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tempRoot() + "/config");
}

CurrentScene::CurrentScene(kyNetScene* scene, kyGlWidget* view)
{
    headlessServices().setCurrentScene(scene);
    headlessServices().setViewWidget(view);
}

CurrentScene::~CurrentScene()
{
    headlessServices().setCurrentScene(static_cast<kyNetScene*>(nullptr));
    headlessServices().setViewWidget(nullptr);
}

ModalPrompts::ModalPrompts()
{
    kyPromptService::install(this);
    kyPromptService::setUnattended(false);
}

ModalPrompts::~ModalPrompts()
{
    kyPromptService::setUnattended(true);
    kyPromptService::install(nullptr);
}

int ModalPrompts::exec(QDialog* dialog, int)
{
    return dialog ? dialog->exec() : int(QDialog::Rejected);
}

int runModal(QDialog& dialog, const QList<ModalStep>& steps)
{
    int result = 0;
    driveModal(steps, [&]() { result = prompts().exec(&dialog); });
    return result;
}

void driveModal(const QList<ModalStep>& steps, const std::function<void()>& action)
{
    // A step runs on a modal dialog that has just become active, or on the
    // same one once the step before has finished with it still active. No
    // dialog is closed while a step runs, however long the step takes (it
    // may run a whole arrangement that processes events meanwhile), and a
    // step whose dialog is gone before the step could start waits for the
    // next one. Only a dialog waiting in its own event loop after the last
    // step has finished is closed, as one the test left open (a progress
    // window the action shows while it works outside any dialog's loop is
    // left to close itself); steps that find no dialog for two minutes fail
    // the test instead of hanging it.
    struct State {
        QList<ModalStep> pending;
        QPointer<QWidget> last;
        int running = 0; // steps begun and not yet ended (a step may open a dialog that runs the next)
        QElapsedTimer idle;
    };
    auto state = std::make_shared<State>();
    state->pending = steps;
    state->idle.start();
    const int baseLevel = QThread::currentThread()->loopLevel();
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [state, baseLevel]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !modal->isVisible())
            modal = nullptr;
        if (modal && !state->pending.isEmpty() && (modal != state->last || state->running == 0)) {
            state->last = modal;
            ++state->running;
            const ModalStep step = state->pending.takeFirst();
            // Run from the event loop, so that a dialog the step opens runs
            // its own loop while this timer goes on polling.
            QPointer<QWidget> target(modal);
            QTimer::singleShot(0, [step, target, state]() {
                if (!target) {
                    // Gone before its step began: the step waits for the
                    // next dialog.
                    state->pending.prepend(step);
                } else {
                    step(target.data());
                }
                --state->running;
                state->idle.restart();
            });
            return;
        }
        if (state->running > 0)
            return;
        if (!modal) {
            if (!state->pending.isEmpty() && state->idle.elapsed() > 120000) {
                ADD_FAILURE() << "no modal dialog appeared for the test's next step";
                state->pending.clear();
            }
            return;
        }
        const bool waitingInItsLoop = QThread::currentThread()->loopLevel() > baseLevel;
        const qint64 limit = state->pending.isEmpty() ? 500 : 120000;
        if (waitingInItsLoop && state->idle.elapsed() > limit) {
            // Left open by the test: close every modal dialog.
            state->pending.clear();
            while (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                open->done(-99);
        }
    });
    timer.start();
    action();
    timer.stop();
}

void clickButton(QAbstractButton* button)
{
    const int x = qMin(12, button->width() / 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(x, button->height() / 2));
}

QString pictureFolder()
{
    QString folder = QString::fromLocal8Bit(qgetenv("KYLN_DIALOG_PICTURES"));
    if (folder.isEmpty())
        folder = tempRoot() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    return folder;
}

bool savePicture(QWidget& widget, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    const QPixmap picture = widget.grab();
    widget.hide();
    return !picture.isNull() && picture.save(pictureFolder() + "/" + name + ".png", "PNG");
}

namespace {

// The room a button gives its text: the style's contents rectangle of the
// button, less its icon.
int buttonTextRoom(const QAbstractButton* b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        element = QStyle::SE_RadioButtonContents;
    int room = b->style()->subElementRect(element, &option, b).width();
    if (!b->icon().isNull())
        room -= b->iconSize().width() + 4;
    return room;
}

} // namespace

QStringList cutOffTexts(QWidget& widget)
{
    widget.show();
    QApplication::processEvents();
    QStringList cut;
    for (QWidget* w : widget.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty())
                continue;
            text = label->text();
            room = label->contentsRect().width() - 2 * label->margin();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            if (text.isEmpty())
                continue;
            room = buttonTextRoom(button);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = group->title();
            room = group->width() - 8;
        } else {
            continue;
        }
        QString plain = text;
        plain.remove(QLatin1Char('&'));
        // Too narrow for the text, or too low for a line of it.
        if (w->fontMetrics().horizontalAdvance(plain) > room || w->height() < w->fontMetrics().height())
            cut.append(w->objectName() + ": " + text);
    }
    widget.hide();
    return cut;
}

} // namespace kytest
