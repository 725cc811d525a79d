#pragma once
// The verification action of the view toolbar: the trial-point check, the
// choice of a gap folder, then the verification of the gap cloud (each
// sub-folder of a folder named "gapsToVerify"), or of a fastening
// arrangement when the FFE order mode is on, with a progress window whose
// Stop button ends the run; after a verified folder, the offer of the result
// plot.

class QWidget;
class kyGapCloudVerifier;

class kyGapVerifyAction
{
public:
    static void run(QWidget* toolbar);
    // Hooks the run's progress, tree rebuilds and view updates to the window:
    // with a parent, a progress window over it whose Stop ends the run.
    static void attach(kyGapCloudVerifier& verifier, QWidget* parent);
    // After a verification of one folder: asks whether to plot the results
    // and shows the verification plot of the data folder's results file.
    static void offerPlot(QWidget* toolbar);
};
