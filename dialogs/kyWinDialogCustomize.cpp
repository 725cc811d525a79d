#include "kyWinDialogCustomize.h"

#include "kyCustomizeBalls.h"
#include "kyCustomizeCamera.h"
#include "kyCustomizeColors.h"
#include "kyCustomizeFolders.h"
#include "kyCustomizeHoles.h"
#include "kyCustomizeInterpolation.h"
#include "kyCustomizeLight.h"
#include "kyCustomizeMultinet.h"
#include "kyCustomizeSolver.h"
#include "kyCustomizeTestSolversMode.h"
#include "kyCustomizeToolbars.h"
#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyQuadraticProblem.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

kyWinDialogCustomize::kyWinDialogCustomize(QWidget* parent)
    : QDialog(parent)
{
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    tabWidget = new QTabWidget;
    setMinimumHeight(200);

    toolbarsPage = new kyCustomizeToolbars;
    holesPage = new kyCustomizeHoles;
    cameraPage = new kyCustomizeCamera;
    colorsPage = new kyCustomizeColors;
    multinetPage = new kyCustomizeMultinet;
    solverPage = new kyCustomizeSolver;
    lightPage = new kyCustomizeLight;
    foldersPage = new kyCustomizeFolders;
    interpolationPage = new kyCustomizeInterpolation;
    testSolversPage = new kyCustomizeTestSolversMode;
    ballsPage = new kyCustomizeBalls;

    const auto icon = [](const char* resource) { return QIcon(iconPixmap32(resource)); };
    tabWidget->addTab(solverPage, tr("Solver"));
    tabWidget->addTab(interpolationPage, tr("Interpolation"));
    tabWidget->addTab(ballsPage, tr("Scale"));
    tabWidget->addTab(holesPage, icon(":tb_holes.png"), tr("Holes"));
    tabWidget->addTab(multinetPage, icon(":tb_multinet.png"), tr("Multinets"));
    tabWidget->addTab(cameraPage, icon(":tb_camera.png"), tr("Camera"));
    tabWidget->addTab(lightPage, icon(":tb_light.png"), tr("Light"));
    tabWidget->addTab(colorsPage, icon(":tb_colors.png"), tr("Colors"));
    tabWidget->addTab(testSolversPage, tr("Test solvers"));
    tabWidget->addTab(toolbarsPage, icon(":tb_toolbars.png"), tr("Toolbars"));
    tabWidget->addTab(foldersPage, tr("Folders"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabWidget);
    layout->addWidget(buttonBox);
    // Every tab is in sight: the dialog is wide enough for all of them. Only
    // a screen too narrow for that leaves the tabs' scroll arrows to reach
    // the last ones.
    const QMargins m = layout->contentsMargins();
    const int needed = tabWidget->tabBar()->sizeHint().width() + m.left() + m.right() + 8;
    int width = std::max(470, needed);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::max(470, std::min(width, screen->availableGeometry().width() - 40));
    setMinimumWidth(std::max(420, std::min(width, needed)));
    setMaximumSize(width, 510);
    resize(width, 510);
    setWindowTitle(tr("Customize"));

    connect(tabWidget, &QTabWidget::currentChanged, this, &kyWinDialogCustomize::onChangeTab);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &kyWinDialogCustomize::onAccept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &kyWinDialogCustomize::onReject);
}

int kyWinDialogCustomize::run()
{
    kyWinDialogCustomize dialog(mainServices().dialogParent());
    return prompts().exec(&dialog, QDialog::Rejected);
}

void kyWinDialogCustomize::reject()
{
    onReject();
}

void kyWinDialogCustomize::refuseCombination()
{
    prompts().information(mainServices().dialogParent(), tr("Warning"),
                          tr("This combination of problem and solver is invalid. Please, choose other options"),
                          kyPromptService::Ok);
}

void kyWinDialogCustomize::onAccept()
{
    // The light is stored only when its angle changed.
    QSettings* settings = appSettings();
    const bool lightOn = lightPage->light_on->checkState() == Qt::Checked;
    const float angle = float(lightPage->light_angle->value());
    const float stored = settings->value(tr("pxt_light_angle"), 0.0f).toFloat();
    if (!(angle == stored)) {
        settings->setValue(tr("pxt_light_angle"), angle);
        settings->setValue(tr("pxt_light_on"), lightOn);
        kyCustomizeLight::setLightAngle(angle);
    }

    const kyNetScene* scene = dialogScene();
    if (!scene || !scene->netSet || !scene->problemSet || scene->problemSet->problemCount() == 0)
        return;
    if (!prepareMatrices())
        return;
    if (!solverPage->isValidCombination()) {
        refuseCombination();
        return;
    }
    if (isActiveWindow() && !applyFolders())
        return;
    QDialog::accept();
}

bool kyWinDialogCustomize::prepareMatrices()
{
    kyNetScene* scene = dialogScene();
    kyProblemSet* problems = scene->problemSet;
    const int nets = scene->netSet->netCount();
    const bool threeD = solverPage->m_chk3D->isChecked();
    const auto freeMatrices = [problems](int net, int dual, bool flag, int kind) {
        kyQuadraticProblem* p = problems->findProblem(net, dual, flag, kind);
        if (p && !p->blocks.empty())
            p->clearMatrices();
    };

    if (solverPage->m_radioRelative->isChecked()) {
        for (int net = 0; net <= nets; ++net) {
            const kyQuadraticProblem* R = problems->findProblem(net, 0, threeD, 1);
            if (R && !R->blocks.empty())
                continue;
            QString why;
            if (!problems->createRelativeProblem(net, threeD, &why)) {
                // Stopped: nothing of it is kept, and the formulation is
                // the one chosen before, as the page shows it again.
                const kyQuadraticProblem* P = problems->findProblem(net, 0, threeD, 0);
                if (P && P->relativeBuildResult == kyFactorStopped) {
                    solverPage->restoreFormulation();
                    prompts().information(this, tr("Relative problem"),
                                          tr("The build of the relative problem of net %1 was stopped: nothing of it "
                                             "is kept, and the %2 problem stays chosen.")
                                              .arg(net)
                                              .arg(solverPage->formulationAtStart()),
                                          kyPromptService::Ok);
                    return false;
                }
                // Declined or failed: the project solves as it did before
                // the relative problem was chosen (the formulation the
                // dialog opened with), and the indicator says whether its
                // results are current. Its exclusive group keeps the button
                // checked, so that the next OK tries again.
                solverPage->restoreSceneFormulation();
                solverPage->m_radioRelative->setChecked(false);
                // A declined question needs no answer; a build that failed
                // says which net and why.
                if (!why.isEmpty())
                    prompts().warning(this, tr("Warning"),
                                      tr("Net %1: the relative problem cannot be built: %2. Choose another "
                                         "formulation.")
                                          .arg(net)
                                          .arg(why),
                                      kyPromptService::Ok);
                return false;
            }
            kyQuadraticProblem* built = problems->findProblem(net, 0, threeD, 1);
            if (built && built->blocks.empty())
                built->loadCachedMatrices();
            // A build is in the results' fingerprint while the relative
            // problem is chosen.
            scene->showCalcState();
        }
        // Built for every net: the project solves the relative problem the
        // page shows, also after an OK whose build was declined.
        if (!scene->solveSettings.relativeProblem || scene->solveSettings.problemType != kyPRIMAL) {
            scene->solveSettings.relativeProblem = true;
            scene->solveSettings.problemType = kyPRIMAL;
            scene->showCalcState();
        }
    } else {
        for (int net = 0; net <= nets; ++net) {
            freeMatrices(net, 0, false, 1);
            freeMatrices(net, 0, true, 1);
        }
    }
    if (solverPage->m_radioPrimal->isChecked()) {
        for (int net = 0; net <= nets; ++net) {
            freeMatrices(net, 1, false, 0);
            freeMatrices(net, 1, true, 0);
        }
    }
    if (solverPage->m_radioDual->isChecked()) {
        for (int net = 0; net <= nets; ++net) {
            kyQuadraticProblem* D = problems->findProblem(net, 1, scene->solveSettings.solve3d, 0);
            if (D && D->blocks.empty())
                D->loadCachedMatrices();
        }
    }
    return true;
}

bool kyWinDialogCustomize::applyFolders()
{
    QSettings* settings = appSettings();
    // An empty text names the current folder: it passes and is not stored.
    const QString data = foldersPage->m_lineDataPath->text();
    if (!QDir(data).exists()) {
        prompts().warning(this, tr("Warning"), tr("Please choose existing folder"), kyPromptService::Ok);
        return false;
    }
    if (!data.isEmpty())
        settings->setValue(tr("Data path"), data);
    const QString temp = foldersPage->m_lineTempPath->text();
    if (temp == mainServices().tempPath())
        return true;
    if (!QDir(temp).exists()) {
        prompts().warning(this, tr("Warning"), tr("Please choose existing folder"), kyPromptService::Ok);
        return false;
    }
    if (!temp.isEmpty()) {
        settings->setValue(tr("Temp path"), temp);
        kyCustomizeFolders::applyTempFolder(temp);
    }
    return true;
}

void kyWinDialogCustomize::onReject()
{
    // The light preview goes back to the stored angle.
    const float stored = appSettings()->value(tr("pxt_light_angle"), 0.0f).toFloat();
    if (float(lightPage->light_angle->value()) != stored)
        kyCustomizeLight::setLightAngle(stored);
    if (!solverPage->isValidCombination()) {
        refuseCombination();
        return;
    }
    takeBackUnbuiltRelative();
    QDialog::reject();
}

void kyWinDialogCustomize::takeBackUnbuiltRelative()
{
    // Only an OK builds or loads the relative problem. A relative choice
    // made in this dialog whose problem is not at hand for every net would
    // leave the project refusing every Calculate: Cancel takes it back, and
    // the project solves the formulation it solved before.
    kyNetScene* scene = dialogScene();
    if (!scene || !scene->netSet || !scene->problemSet || !scene->solveSettings.relativeProblem
        || solverPage->relativeAtStart())
        return;
    const int nets = scene->netSet->netCount();
    for (int net = 0; net <= nets; ++net) {
        const kyQuadraticProblem* R = scene->problemSet->findProblem(net, 0, scene->solveSettings.solve3d, 1);
        if (!R || R->blocks.empty()) {
            solverPage->restoreFormulation();
            return;
        }
    }
}

void kyWinDialogCustomize::onChangeTab(int index)
{
    const kyNetScene* scene = dialogScene();
    if (scene && tabWidget->widget(index) == testSolversPage)
        testSolversPage->enableNon3DTests(!scene->solveSettings.solve3d);
}
