#pragma once
// The Customize dialog: eleven settings pages in tabs above OK and Cancel.
// The pages apply their changes at once; OK stores the light, prepares or
// frees the solver matrices of the chosen formulation, refuses an invalid
// formulation and solver and applies typed folders; Cancel takes back the
// light preview and refuses an invalid combination too.

#include <QDialog>

class QDialogButtonBox;
class QTabWidget;
class kyCustomizeBalls;
class kyCustomizeCamera;
class kyCustomizeColors;
class kyCustomizeFolders;
class kyCustomizeHoles;
class kyCustomizeInterpolation;
class kyCustomizeLight;
class kyCustomizeMultinet;
class kyCustomizeSolver;
class kyCustomizeTestSolversMode;
class kyCustomizeToolbars;

class kyWinDialogCustomize : public QDialog
{
    Q_OBJECT
public:
    explicit kyWinDialogCustomize(QWidget* parent = nullptr);

    // Runs the dialog modally through the prompt service with the main window
    // as parent; unattended it is not shown and nothing changes.
    static int run();

    // Escape and the window's close button take the Cancel path.
    void reject() override;

    QTabWidget* tabWidget;
    QDialogButtonBox* buttonBox;
    kyCustomizeToolbars* toolbarsPage;
    kyCustomizeHoles* holesPage;
    kyCustomizeCamera* cameraPage;
    kyCustomizeColors* colorsPage;
    kyCustomizeMultinet* multinetPage;
    kyCustomizeSolver* solverPage;
    kyCustomizeLight* lightPage;
    kyCustomizeFolders* foldersPage;
    kyCustomizeInterpolation* interpolationPage;
    kyCustomizeTestSolversMode* testSolversPage;
    kyCustomizeBalls* ballsPage;

public slots:
    void onAccept();
    void onReject();
    void onChangeTab(int index);

private:
    // The solver matrices of the chosen formulation, for every net; false
    // when a relative problem could not be built.
    bool prepareMatrices();
    void takeBackUnbuiltRelative();
    bool applyFolders();
    void refuseCombination();
};
