#pragma once
// The result plot dialog of the statistical tools, in two forms: the
// selectable form (plot type, case, bound and bar width above the plot:
// mean and largest forces per hole of the last forces-over-a-cloud run, the
// forces of one run of its log grouped by hole diameter, and the verification
// plot of the remaining gaps with its empirical distribution function), and
// the histogram form, which draws at construction the histogram of a list of
// forces given by the caller (the main window's force histogram of a hole).
//
// The selectable form draws the chosen kind at once; a kind whose data is
// missing leaves its labelled axes empty and says, above the plot, which
// file or run it needs.

#include "arrangement/kyForceCases.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QVector>

class QComboBox;
class QDialogButtonBox;
class QCPAxisRect;
class QLabel;
class QCustomPlot;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class kyNetScene;
class kyVerifyResults;

class kyWinDialogPlot : public QDialog
{
    Q_OBJECT
public:
    // The bins of a histogram: centres and counts, and the lower edge, the
    // upper edge and the largest count.
    struct Histogram {
        QVector<double> centres;
        QVector<double> counts;
        float lower = 0.0f;
        float upper = 0.0f;
        double largestCount = 0.0;
    };

    // The selectable form.
    explicit kyWinDialogPlot(QWidget* parent);
    // The histogram form: draws the histogram of the forces, "Force [daN]"
    // against "Number of cases".
    kyWinDialogPlot(const QVector<float>& forces, QWidget* parent);
    ~kyWinDialogPlot() override;

    // Stores the title and sets it as the window title.
    void setPlotTitle(const QString& title);
    QString plotTitle() const { return m_title; }
    // Stores the bar colour and gives the last bar graph of the plot a pen
    // and a solid brush of it.
    void setBarColor(const QColor& colour);
    QColor barColor() const { return m_barColour; }

    // n bins between the smallest and the largest value (each moved outwards
    // by a ten-thousandth of its size; a span of one around equal zeros);
    // both ends of a bin are closed, so a value on an inner edge counts in
    // both bins. Empty for no values or no bins.
    static Histogram histogram(const QVector<float>& values, int bins);
    // Draws the histogram of the values with 50 / bar width scale bins;
    // nothing for no values.
    void drawHistogram(const QVector<float>& values, const QString& xLabel, const QString& yLabel);

    QCustomPlot* plot() const { return m_plot; }

    // One run of the forces log: its name and the forces per diameter column.
    using ForceCase = kyForceCases::Case;
    // The runs of a forces log ("NEW TEST" blocks), in file order; empty
    // when the file cannot be read.
    static QVector<ForceCase> readForceCases(const QString& path);

    // The verification plot of the results file of the data folder; false,
    // drawing nothing, when it cannot be read.
    bool plotVerifyResults();
    void drawVerifyPlot(const kyVerifyResults& results);
    // The forces of the selected case, one bar graph per hole diameter;
    // false, drawing nothing, when there is none (the message says why).
    bool plotForceGroups(const kyNetScene& scene, const QString& xLabel, const QString& yLabel);

    // The line above the plot that says what a plot kind needs when its data
    // is missing (hidden when empty).
    QString message() const;

    float bound() const { return m_bound; }
    int barWidthScale() const { return m_barWidthScale; }
    QString selectedCase() const { return m_selectedCase; }
    QString forceFilePath() const { return m_forceFilePath; }
    QCPAxisRect* edfAxisRect() const { return m_edfRect; }
    QComboBox* plotTypeBox() const { return m_plotType; }
    QComboBox* caseBox() const { return m_case; }

public slots:
    void onButtonUpload();
    void onChangedBound(double value);
    void onChangedScale(int value);
    void onChangedPlotType(const QString& text);
    void onChangedCase(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The bar width of a histogram's bins: the distance between the first two
    // centres, or the bin width when there is one bin only.
    static double binWidth(const Histogram& h, int bins);
    void removeEdfRect();
    // Sets the window's size, and its place at (300, 100), within the screen.
    void placeOnScreen(const QSize& size);
    // The Close button row at the window's foot.
    QDialogButtonBox* closeButtons();
    void setMessage(const QString& text);

    QCustomPlot* m_plot = nullptr;
    QComboBox* m_plotType = nullptr;
    QComboBox* m_case = nullptr;
    QPushButton* m_update = nullptr;
    QDoubleSpinBox* m_boundBox = nullptr;
    QSpinBox* m_scaleBox = nullptr;
    QLabel* m_message = nullptr;
    QCPAxisRect* m_edfRect = nullptr;
    QString m_forceFilePath;
    QString m_selectedCase;
    float m_bound = 0.2f;
    QString m_title = QStringLiteral("Plot");
    QColor m_barColour = QColor(0, 0, 0);
    int m_barWidthScale = 1;
};
