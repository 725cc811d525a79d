#pragma once
// The verification action of the view toolbar: the trial-point check, the
// choice of a gap folder, then the verification of the gap cloud (each
// sub-folder of a folder named "gapsToVerify"), or of a fastening
// arrangement when the FFE order mode is on, in a long run whose progress
// window shows one figure for all folders and whose Stop ends the run after
// the member in hand; after a verified folder, the offer of the result plot.

class QWidget;
class kyGapCloudVerifier;
class kyLongRun;

class kyGapVerifyAction
{
public:
    static void run(QWidget* toolbar);
    // Hooks the run's tree rebuilds and view updates to the window and its
    // progress to the long run: folder `folder` (read at each report) of
    // `folders`, each moving the figure through its share.
    static void attach(kyGapCloudVerifier& verifier, kyLongRun& run, const int& folder, int folders);
    // After a verification of one folder: asks whether to plot the results
    // and shows the verification plot of the data folder's results file.
    static void offerPlot(QWidget* toolbar);
};
