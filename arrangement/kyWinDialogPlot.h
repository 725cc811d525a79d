#pragma once
// The result plot dialog of the statistical tools. This build has its
// histogram form: a dialog that only holds the plot and draws, at
// construction, the histogram of a list of forces given by the caller (the
// main window's force histogram of one hole).

#include <QColor>
#include <QDialog>
#include <QString>
#include <QVector>

class QCustomPlot;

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

private:
    QCustomPlot* m_plot = nullptr;
    QString m_title = QStringLiteral("Plot");
    QColor m_barColour = QColor(0, 0, 0);
    int m_barWidthScale = 1;
};
