#pragma once
// What the arrange-by-number and arrange-by-gap dialogs share: the
// localisation radius slider (its radius between 1.1 x the smallest hole
// distance and the diagonal of the scene's box), the algorithm list and
// iteration count, the hole and gap-cloud options, Arrange, Stop and
// Cancel, and the iteration and gap labels and the progress bar the running
// engine writes.
//
// A run happens inside Arrange's slot, in the dialog's modal loop; while it
// runs Arrange is disabled and a second press is refused, so no run can
// start inside another. The sub-area gaps are saved before a run and set
// back after it; the view and the trees then show the project as the run
// left it, the calculation indicator the state of its results, and the
// dialog closes (unless the run was refused for an input that can be
// corrected).

#include "arrangement/kyArrangeDialogView.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class kyNetScene;

class kyArrangeDialogBase : public QDialog, public kyArrangeDialogView
{
    Q_OBJECT
public:
    // The radius of a slider position.
    float radiusAt(int position) const;
    bool isRunning() const { return m_running; }

    void setIterationText(const QString& text) override;
    void setGapText(const QString& text) override;
    void setProgressValue(int value) override;
    // Escape and the window's close button: during a run they ask it to
    // stop, as Stop does (the dialog stays until the run has ended);
    // otherwise they close the dialog.
    void reject() override;

    QPushButton* m_buttonArrange = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    QPushButton* m_buttonStop = nullptr;
    QSlider* m_locRadius = nullptr;
    QLineEdit* m_radiusValue = nullptr;
    QComboBox* m_optimizationLevel = nullptr;
    QSpinBox* m_numIterations = nullptr;
    QCheckBox* m_chkSelected = nullptr;
    QCheckBox* m_chkUseGapCloud = nullptr;
    QCheckBox* m_chkUseOldFasteners = nullptr;
    QLabel* m_labelHoleSize = nullptr;
    QLabel* m_iterNumber = nullptr;
    QLabel* m_gap = nullptr;
    // The run's progress (0 to 100), enabled while it runs.
    QProgressBar* m_progressBar = nullptr;

public slots:
    void onRadiusSliderChanged(int position);
    void onPressedStop();
    void onPressedArrange();
    void onChangeSelected(int state);
    void onChangeGapCloud(int state);
    void onChangeUseOldFasteners(int state);

protected:
    kyArrangeDialogBase(QWidget* parent, const QString& objectName, const QString& title,
                        const QStringList& algorithms, int maxIterations);
    // Connects the shared widgets and sets their start state; call at the
    // end of the derived constructor (nothing without an open project).
    void finishConstruction();
    // Sets the slider (enabled or not, its value) and the radius text.
    void setSlider(bool enabled, int value);
    // Writes the radius of the slider's position into the radius field.
    void showRadius();
    // Runs the engine with the dialog's options; the result code, or -1
    // when nothing ran (the gap-cloud folder chooser cancelled).
    virtual int runEngine(kyNetScene& scene, float radius, const QString& folder) = 0;
    // The completion box after a run with this code.
    virtual void reportCompletion(int code) = 0;
    // Whether the dialog stays open after a run with this code, so that its
    // input can be corrected (the run changed nothing).
    virtual bool keepOpenAfter(int code) const
    {
        (void)code;
        return false;
    }
    // Enables what a run may not touch, or disables it.
    virtual void setRunning(bool running);

    QGridLayout* m_options = nullptr; // the "Arrange options" group's grid
    float m_minRadius = 0.0f;
    float m_maxRadius = 0.0f;
    bool m_selectedOnly = false;
    bool m_useGapCloud = false;
    bool m_useOldFasteners = false;
    bool m_ready = false;
    bool m_running = false;
};
