/*
 * Bins a list of values and shows the counts as bars in a plot that fills the dialog. The
 * constructor draws at once, so a colour set later reaches the bars only because setBarColor
 * repaints the last plottable. drawHistogram takes bins, edges and largest count from the static
 * histogram, which touches no dialog state, and derives bar width and axis ranges from them.
 */
#include "kyWinDialogPlot.h"

#include "common/kyIconTable.h"

#include <QIcon>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

kyWinDialogPlot::kyWinDialogPlot(const QVector<float>& forces, QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_plot = new QCustomPlot(this);
    layout->addWidget(m_plot);
    setWindowIcon(QIcon(iconPixmap32(5)));
    setGeometry(300, 100, 939, 579);
    m_plot->legend->setFont(QFont(QStringLiteral("Arial"), 9));
    m_plot->clearPlottables();
    drawHistogram(forces, tr("Force [daN]"), tr("Number of cases"));
}

kyWinDialogPlot::~kyWinDialogPlot() = default;

void kyWinDialogPlot::setPlotTitle(const QString& title)
{
    m_title = title;
    setWindowTitle(title);
}

void kyWinDialogPlot::setBarColor(const QColor& colour)
{
    m_barColour = colour;
    const int n = m_plot->plottableCount();
    // There are no bars when the forces were empty; the stored colour then applies to the next
    // drawHistogram.
    if (n == 0)
        return;
    QCPAbstractPlottable* last = m_plot->plottable(n - 1);
    last->setPen(QPen(colour));
    last->setBrush(QBrush(colour, Qt::SolidPattern));
    m_plot->replot();
}

kyWinDialogPlot::Histogram kyWinDialogPlot::histogram(const QVector<float>& values, int bins)
{
    Histogram h;
    if (values.isEmpty() || bins < 1)
        return h;
    const auto [minIt, maxIt] = std::minmax_element(values.begin(), values.end());
    const double mx = *maxIt, mn = *minIt;
    // The edges move outwards by a ten-thousandth of their size, also for
    // negative values; a list of equal zeros gets a span of one.
    h.upper = float(mx + std::fabs(mx) * 0.0001);
    h.lower = float(mn - std::fabs(mn) * 0.0001);
    if (!(h.upper > h.lower)) {
        h.lower -= 0.5f;
        h.upper += 0.5f;
    }
    // For the values 100 and 200 in 50 bins the edges run from 99.99 to 200.02, so the width is
    // about 2.0006 and the first centre about 100.99.
    const float width = (h.upper - h.lower) / float(bins);
    QVector<double> edges(bins + 1);
    for (int j = 0; j <= bins; ++j)
        edges[j] = double(h.lower) + double(j) * double(width);
    h.centres.resize(bins);
    h.counts.fill(0.0, bins);
    for (int j = 0; j < bins; ++j)
        h.centres[j] = (edges[j] + edges[j + 1]) / 2.0;
    for (float v : values)
        for (int j = 0; j < bins; ++j)
            if (edges[j] <= v && v <= edges[j + 1])
                h.counts[j] += 1.0;
    h.largestCount = *std::max_element(h.counts.begin(), h.counts.end());
    return h;
}

void kyWinDialogPlot::drawHistogram(const QVector<float>& values, const QString& xLabel, const QString& yLabel)
{
    // Whole division: a scale of 1 gives 50 bins, 3 would give 16, and above 50 gives none, so
    // nothing is drawn. The scale must not be zero.
    const int n = 50 / m_barWidthScale;
    const Histogram h = histogram(values, n);
    if (h.centres.isEmpty() || h.counts.isEmpty())
        return;
    // The plot owns the bars, and each call adds another graph beside the earlier ones.
    auto* bars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    bars->setData(h.centres, h.counts, true);
    // One bin (all values equal or a single value): the bin's own width.
    const double width = h.centres.size() > 1 ? h.centres[1] - h.centres[0] : double(h.upper - h.lower) / n;
    bars->setWidth(width);
    // Black, the initial value, counts as no colour chosen and leaves the bars their default pen
    // and brush.
    if (m_barColour.red() != 0 || m_barColour.green() != 0 || m_barColour.blue() != 0) {
        bars->setPen(QPen(m_barColour));
        bars->setBrush(QBrush(m_barColour, Qt::SolidPattern));
    }
    m_plot->xAxis->setLabel(xLabel);
    m_plot->yAxis->setLabel(yLabel);
    const double w = double(h.upper - h.lower) / n;
    m_plot->xAxis->setRange(double(h.lower) - w, double(h.upper) + w);
    m_plot->yAxis->setRange(-0.1 * h.largestCount, 1.1 * h.largestCount);
    m_plot->replot();
}
