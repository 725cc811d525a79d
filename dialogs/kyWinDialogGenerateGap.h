#pragma once
// The random gap generator ("Random gap generator"): the slot (an upper and
// a lower part), roughness, amplitude, plane and shear of a random initial
// gap; one generation run (a cloud of gap files, or one field that stays in
// the model and is calculated), modulation of an existing cloud, the
// four-part splice variant, direct edits of the slot's initial gap and the
// term count of the scene's random fields. A run shows its progress in the
// dialog and stops at its Stop button; the verification of a list of
// (G, alpha) pairs shows it in the progress window of long runs.

#include "arrangement/kyGapBatchRun.h"
#include "arrangement/kyRandomGapRun.h"
#include "ui_Form_TestFasteners_Gap.h"

#include <QDialog>

class QProgressBar;
class QPushButton;
class kyGapCloudVerifier;
class kyGapParamList;
class kyNetScene;

class kyWinDialogGenerateGap : public QDialog, public Ui_Form_TestFasteners_Gap
{
    Q_OBJECT
public:
    explicit kyWinDialogGenerateGap(QWidget* parent = nullptr);
    ~kyWinDialogGenerateGap() override;

    // The slot's points (laid into the dialog's plane and sheared) and their
    // prior initial gaps; true when at least one was found.
    bool collectSlotNodes(QVector<kyV3d>& positions, QVector<float>& initialGaps) const;
    // One generation run with the dialog's parameters; false when the slot
    // has no point.
    bool generateGapCloud();
    // The settings the dialog's controls give (slot, field, plane, shear,
    // flags, number of tests).
    kyRandomGapRun::Settings settings() const;
    // The last run's outcome (cloud folder, files written and failed, seed).
    const kyRandomGapRun::Outcome& lastOutcome() const { return m_lastOutcome; }
    // The Stop button of a running generation.
    QPushButton* stopButton() const { return m_stop; }
    QProgressBar* progressBar() const { return m_progress; }
    // The outcome of the last batch generation or verification.
    const kyGapBatchRun::Outcome& lastBatch() const { return m_lastBatch; }
    // Seeds of the runs of a batch generation (default: from the time of day).
    void setSeedSource(std::function<unsigned()> source) { m_seedSource = std::move(source); }
    // While a run goes on, closing asks it to stop instead.
    void reject() override;

public slots:
    void onButtonAccepted();
    void onButtonRejected();
    void onUpPartSelect(int index);
    void onLowPartSelect(int index);
    void onChangedNumTestGaps(int value);
    void onChangedMaxGap(double value);
    void onCheckAddToInitial(int state);
    void onCheckCloudGaps(int state);
    void onCheckIsotopic(int state);
    void onChangedAlphaValue(double value);
    void onChangedBettaValue(double value);
    bool onSetOfParams();
    bool onGenerateWithDiffParameters();
    bool onVerifyWithDiffParameters();
    bool onModulateExistingGaps();
    bool onModulateWithDiffAlpha();
    bool onAddValue();
    bool onSetValue();
    bool onSetTermsNumber();
    bool onGenerateComplexGap();

private:
    // The message at the end of a verification of a list: the folders
    // verified, how far a stopped or failed one got, and what was written.
    void reportBatchVerification(const kyGapBatchRun::Outcome& out, const kyGapCloudVerifier& verifier, int pairs,
                                 const QString& listFile);
    // Progress of a run: the dialog's bar and the main window's; lets Stop
    // through; false once Stop was pressed.
    bool progress(int done, int total);
    void setControlsEnabled(bool enabled);
    void beginRun();
    void endRun();
    // Sets (or adds) x to every slot record of the current net, then marks
    // the calculation outdated and calculates.
    bool editSlot(float x, bool add);
    void calculate();
    // The folder of a gap cloud, chosen by the user from the data folder;
    // empty when cancelled.
    QString chooseGapFolder() const;
    // The error box of a gap file that cannot be read.
    void reportUnreadable(const QString& fileName) const;
    // Asks for the parameter-list file and reads it; false (with a message
    // when the file cannot be opened or read) when there is nothing to run.
    // The list file chosen and read; fileName is the file.
    bool readParamList(const QString& title, bool verification, kyGapParamList& list, QString& fileName);
    // Tells the user about files that could not be written.
    void reportFailures(const QStringList& failed, int written, int total);
    // Says where a cloud went: the number of gap files written and the
    // folder, and when the run was stopped, after how many tests.
    void reportCloudFolder(const kyRandomGapRun::Outcome& outcome, int tests);
    // What a batch generation over the list's pairs wrote (clouds, files,
    // folders), in the status bar; why it failed in a box.
    void reportBatchGeneration(const kyGapBatchRun::Outcome& out, int pairs, int tests, const QString& listFile);

    float m_alpha = 0.0025f;
    float m_beta = 0.0025f;
    int m_numTests = 200;
    float m_maxGap = 5.0f;
    bool m_addToInitial = false;
    int m_upPartIndex = 0;
    int m_lowPartIndex = 0;

    QProgressBar* m_progress = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_stopRequested = false;
    bool m_running = false;
    kyRandomGapRun::Outcome m_lastOutcome;
    kyGapBatchRun::Outcome m_lastBatch;
    std::function<unsigned()> m_seedSource;
};
