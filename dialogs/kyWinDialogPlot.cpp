/*
 * Draws force and gap histograms with QCustomPlot. One constructor builds a window with controls
 * for the kind of plot, the case, the bound and the bar width; the other shows a single histogram
 * of the forces it is given. The bound, scale and case controls only store their value, while the
 * update button or a new kind runs onButtonUpload, which clears the plot, reads the data again and
 * draws the chosen kind. Verification results use a second axis rect beside the bars, which has to
 * be removed before another kind is drawn.
 */
#include "kyWinDialogPlot.h"

#include "arrangement/kyVerifyResults.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyDiameterGroup.h"
#include "common/kyIconTable.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "workspace/kyNumberSpinBox.h"
#include "workspace/kyIntegerSpinBox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

kyWinDialogPlot::kyWinDialogPlot(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* grid = new QGridLayout(this);
    setWindowTitle(tr("Plot"));
    placeOnScreen(QSize(1099, 579));

    m_plotType = new QComboBox(this);
    m_plotType->setStatusTip(tr("Select plot"));
    m_plotType->setToolTip(tr("Select plot"));
    m_plotType->addItems({tr("Mean Forces"), tr("Max Forces"), tr("Force info"), tr("Verify result")});
    grid->addWidget(m_plotType, 0, 0);
    m_update = new QPushButton(tr("Update plot"), this);
    grid->addWidget(m_update, 0, 1);

    m_case = new QComboBox(this);
    m_case->setStatusTip(tr("Select folder"));
    m_case->setToolTip(tr("Select folder"));
    m_case->setEnabled(false);
    grid->addWidget(m_case, 1, 0, 1, 2);

    auto* boundLabel = new QLabel(tr("Bound value"), this);
    boundLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(boundLabel, 2, 0);
    m_boundBox = new kyNumberSpinBox(this);
    m_boundBox->setObjectName(QStringLiteral("m_bound"));
    m_boundBox->setDecimals(4);
    m_boundBox->setSingleStep(0.1);
    m_boundBox->setRange(0.0, 1.0);
    // The start values are set before the connections below, so setting them runs no slot.
    m_boundBox->setValue(0.2);
    grid->addWidget(m_boundBox, 2, 1);

    auto* scaleLabel = new QLabel(tr("Bar width scale"), this);
    scaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(scaleLabel, 3, 0);
    m_scaleBox = new kyIntegerSpinBox(this);
    m_scaleBox->setObjectName(QStringLiteral("m_scale"));
    m_scaleBox->setRange(1, 99);
    m_scaleBox->setValue(1);
    grid->addWidget(m_scaleBox, 3, 1);

    connect(m_update, &QPushButton::pressed, this, &kyWinDialogPlot::onButtonUpload);
    connect(m_boundBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &kyWinDialogPlot::onChangedBound);
    connect(m_scaleBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &kyWinDialogPlot::onChangedScale);
    // Qt runs slots in the order they were connected, so this connection must stay ahead of the
    // one to onButtonUpload. The other way round, Force info would be drawn with the file path and
    // case from before the change.
    connect(m_plotType, &QComboBox::currentTextChanged, this, &kyWinDialogPlot::onChangedPlotType);
    connect(m_case, &QComboBox::currentTextChanged, this, &kyWinDialogPlot::onChangedCase);
    // The chosen kind is drawn at once (after its cases are listed).
    connect(m_plotType, &QComboBox::currentTextChanged, this, &kyWinDialogPlot::onButtonUpload);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("m_message"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0);"));
    m_message->hide();
    grid->addWidget(m_message, 4, 0, 1, 2);

    m_plot = new QCustomPlot(this);
    grid->addWidget(m_plot, 5, 0, 1, 2);
    // The plot row takes all the spare height, so a message appearing above it shortens the plot
    // and not the controls.
    grid->setRowStretch(5, 1);
    m_plot->legend->setFont(QFont(QStringLiteral("Arial"), 9));
    grid->addWidget(closeButtons(), 6, 0, 1, 2);
}

// This window has no controls and no message label, so code shared with the other constructor must
// not rely on them; message() and setMessage() test m_message for that.
kyWinDialogPlot::kyWinDialogPlot(const QVector<float>& forces, QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_plot = new QCustomPlot(this);
    layout->addWidget(m_plot);
    setWindowIcon(QIcon(iconPixmap32(5)));
    placeOnScreen(QSize(939, 579));
    m_plot->legend->setFont(QFont(QStringLiteral("Arial"), 9));
    layout->addWidget(closeButtons());
    m_plot->clearPlottables();
    drawHistogram(forces, tr("Force [daN]"), tr("Number of cases"));
}

void kyWinDialogPlot::placeOnScreen(const QSize& size)
{
    // At (300, 100) as far as the screen allows: a smaller screen gets a
    // smaller window, wholly on it, so that its Close button is in reach.
    QRect frame(QPoint(300, 100), size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry().adjusted(0, 0, -8, -40);
        frame.setSize(frame.size().boundedTo(room.size()));
        // The right and bottom edges are pulled in first. In a room of 1272 by 680 at the origin,
        // a window of 1099 by 579 would end at x = 1398; it moves to end at 1271 and so starts at
        // 173, while its bottom at 678 already fits.
        frame.moveRight(std::min(frame.right(), room.right()));
        frame.moveBottom(std::min(frame.bottom(), room.bottom()));
        // These two take effect when the room itself begins to the right of or below the frame.
        frame.moveLeft(std::max(frame.left(), room.left()));
        frame.moveTop(std::max(frame.top(), room.top()));
    }
    setGeometry(frame);
}

QDialogButtonBox* kyWinDialogPlot::closeButtons()
{
    // The Close button has the reject role, so it emits rejected(). That leads through close() to
    // closeEvent, which sets the result code.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The same end as the window frame's close.
    connect(box, &QDialogButtonBox::rejected, this, &QWidget::close);
    return box;
}

kyWinDialogPlot::~kyWinDialogPlot() = default;

void kyWinDialogPlot::setPlotTitle(const QString& title)
{
    m_title = title;
    setWindowTitle(title);
}

// Recolours only the plottable added last, and keeps the colour for the histograms drawn later by
// drawHistogram.
void kyWinDialogPlot::setBarColor(const QColor& colour)
{
    m_barColour = colour;
    const int n = m_plot->plottableCount();
    if (n == 0)
        return;
    QCPAbstractPlottable* last = m_plot->plottable(n - 1);
    last->setPen(QPen(colour));
    last->setBrush(QBrush(colour, Qt::SolidPattern));
    m_plot->replot();
}

// Spreads the values over equal bins between slightly widened extremes. For the values 0 and 10 in
// 5 bins the range is 0 to 10.001 and each bin is 2.0002 wide, so 0 falls into the first bin and
// 10 into the last. An empty list or a bin count below 1 gives a histogram without centres, which
// callers must test for.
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
    // The absolute value keeps the step outwards below zero: a smallest value of -10 gives
    // -10.001, where multiplying by 0.9999 would cut it off.
    h.lower = float(mn - std::fabs(mn) * 0.0001);
    if (!(h.upper > h.lower)) {
        h.lower -= 0.5f;
        h.upper += 0.5f;
    }
    const float width = (h.upper - h.lower) / float(bins);
    QVector<double> edges(bins + 1);
    // One more edge than bins, so that bin j lies between edges j and j + 1.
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

// Adds one set of bars to the plot and fits the axes to it. An empty list returns before anything
// is touched, so the axes stay as the caller set them.
void kyWinDialogPlot::drawHistogram(const QVector<float>& values, const QString& xLabel, const QString& yLabel)
{
    // A scale above 25 leaves one bin; above 50 it would leave none.
    const int n = std::max(1, 50 / m_barWidthScale);
    const Histogram h = histogram(values, n);
    if (h.centres.isEmpty() || h.counts.isEmpty())
        return;
    // The plot takes ownership of a plottable created on its axes, so nothing here deletes it;
    // clearPlottables does.
    auto* bars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    bars->setData(h.centres, h.counts, true);
    bars->setWidth(binWidth(h, n));
    // Black counts as no colour chosen and leaves the bars with the library's default pen and
    // brush.
    if (m_barColour.red() != 0 || m_barColour.green() != 0 || m_barColour.blue() != 0) {
        bars->setPen(QPen(m_barColour));
        bars->setBrush(QBrush(m_barColour, Qt::SolidPattern));
    }
    m_plot->xAxis->setLabel(xLabel);
    m_plot->yAxis->setLabel(yLabel);
    const double w = double(h.upper - h.lower) / n;
    // One bin of margin on each side keeps the outer bars whole.
    m_plot->xAxis->setRange(double(h.lower) - w, double(h.upper) + w);
    m_plot->yAxis->setRange(-0.1 * h.largestCount, 1.1 * h.largestCount);
    m_plot->replot();
}

// The distance between neighbouring centres is the bin width; a lone bin has no neighbour and
// takes the full range.
double kyWinDialogPlot::binWidth(const Histogram& h, int bins)
{
    if (h.centres.size() > 1)
        return h.centres[1] - h.centres[0];
    return double(h.upper - h.lower) / std::max(1, bins);
}

// A failed read is not reported here; plotForceGroups reads the file again and shows the error.
QVector<kyWinDialogPlot::ForceCase> kyWinDialogPlot::readForceCases(const QString& path)
{
    QVector<ForceCase> out;
    kyForceCases::read(path, out, nullptr);
    return out;
}

QString kyWinDialogPlot::message() const
{
    return m_message ? m_message->text() : QString();
}

void kyWinDialogPlot::setMessage(const QString& text)
{
    if (!m_message)
        return;
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

bool kyWinDialogPlot::plotVerifyResults()
{
    kyVerifyResults results;
    if (!results.read()) {
        setMessage(tr("No verification results to plot: %1 is written by \"Verify arrangement for gap cloud\" "
                      "on the view toolbar.")
                       .arg(shownPath(results.fileName())));
        return false;
    }
    setMessage(QString());
    // This adds to whatever is in the plot, so the old plottables must be cleared before, as
    // onButtonUpload does.
    drawVerifyPlot(results);
    // Choosing the kind draws it; drawn already, the choice draws nothing.
    const QSignalBlocker block(m_plotType);
    m_plotType->setCurrentText(QStringLiteral("Verify result"));
    // The blocked signal would have run this slot, so it is called directly to empty and disable
    // the case list.
    onChangedPlotType(m_plotType->currentText());
    return true;
}

void kyWinDialogPlot::drawVerifyPlot(const kyVerifyResults& results)
{
    // The second axis rect is made once and kept over redraws, since clearing the plottables does
    // not remove it. It is created without default axes, so the two it needs are added by hand.
    if (!m_edfRect) {
        m_edfRect = new QCPAxisRect(m_plot, false);
        m_edfRect->addAxes(QCPAxis::atLeft | QCPAxis::atBottom);
    }
    const auto& intervals = results.intervals();
    const int s = std::max(1, m_barWidthScale);
    QVector<double> keys, values;
    // Joins s neighbouring intervals into one bar at the mean of their positions with the sum of
    // their counts. With s = 2, the intervals (0.01, 3), (0.03, 5) and (0.05, 2) become the bars
    // (0.02, 8) and (0.05, 2); dividing by end - j keeps the shorter last group right.
    for (int j = 0; j < intervals.size(); j += s) {
        double key = 0.0, value = 0.0;
        const int end = std::min<int>(intervals.size(), j + s);
        for (int k = j; k < end; ++k) {
            key += double(intervals.at(k).first);
            value += double(intervals.at(k).second);
        }
        keys.append(key / double(end - j));
        values.append(value);
    }
    // The empirical distribution; with no samples it stays at 0.
    const double N = double(results.sampleCount());
    QVector<double> ex, ey;
    if (!intervals.isEmpty()) {
        // Half the interval width, if the first interval starts at 0 and positions are interval
        // middles: 0.01 and 0.03 give 0.04 / 4 = 0.01. The curve then starts at 0 and each later
        // point sits on the upper end of its interval.
        const double c = intervals.size() < 2 ? 0.5
                                              : (double(intervals.at(0).first) + double(intervals.at(1).first)) / 4.0;
        ex.append(double(intervals.at(0).first) - c);
        ey.append(0.0);
        double cumulative = 0.0;
        for (const auto& iv : intervals) {
            // The curve uses the single intervals, so the bar width scale does not coarsen it. It
            // is divided by the sample count and ends at 1 only if the intervals hold that many
            // samples.
            cumulative += double(iv.second);
            ex.append(double(iv.first) + c);
            ey.append(N > 0.0 ? cumulative / N : 0.0);
        }
    }
    const double width = keys.size() < 2 ? 1.0 : keys.at(1) - keys.at(0);
    QVector<double> k1, v1, k2, v2;
    for (int j = 0; j < keys.size(); ++j) {
        // A bar is coloured as a whole by its middle: with a bound of 0.2, a bar at 0.19 is blue
        // and one at 0.21 is red.
        if (keys.at(j) <= double(m_bound)) {
            k1.append(keys.at(j));
            v1.append(values.at(j));
        } else {
            k2.append(keys.at(j));
            v2.append(values.at(j));
        }
    }
    const QString b = kyShownNumber(double(m_bound), 'f', 3);
    auto* less = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    less->setData(k1, v1, true);
    less->setName(QStringLiteral("Less than ") + b + QStringLiteral(" mm"));
    less->setBrush(QBrush(QColor(0, 51, 255), Qt::SolidPattern));
    less->setPen(QPen(QColor(0, 51, 102)));
    less->setWidth(width);
    auto* greater = new QCPBars(m_plot->xAxis, m_plot->yAxis);
    greater->setData(k2, v2, true);
    greater->setName(QStringLiteral("Greater than ") + b + QStringLiteral(" mm"));
    greater->setBrush(QBrush(QColor(204, 0, 0), Qt::SolidPattern));
    greater->setPen(QPen(QColor(128, 0, 0)));
    greater->setWidth(width);

    QCPAxis* eb = m_edfRect->axis(QCPAxis::atBottom);
    QCPAxis* el = m_edfRect->axis(QCPAxis::atLeft);
    auto* edf = new QCPCurve(eb, el);
    edf->setData(ex, ey);
    edf->setName(QStringLiteral("Statistical curve (EDF)"));
    edf->setPen(QPen(QBrush(QColor(0, 102, 0)), 3));
    // A QCPCurve joins its points in the order given, so it can draw this vertical line, whose two
    // points have the same key.
    auto* line = new QCPCurve(eb, el);
    line->setData(QVector<double>{double(m_bound), double(m_bound)}, QVector<double>{0.0, 1.0});
    line->setName(b + QStringLiteral(" mm bound"));
    line->setPen(QPen(QBrush(Qt::black), 2, Qt::DashLine));

    m_plot->legend->setVisible(true);
    m_plot->legend->setColumnSpacing(5);
    m_plot->legend->setRowSpacing(2);
    m_plot->legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    // With rows filled first and a wrap of 2, the four entries form two columns: the two bar sets,
    // then the curve and the bound line.
    m_plot->legend->setWrap(2);
    m_plot->legend->setMaximumSize(1000, 80);
    // On a redraw the rect already sits in this cell, so it is added only the first time.
    if (!m_plot->plotLayout()->hasElement(0, 1) || !m_plot->plotLayout()->element(0, 1))
        m_plot->plotLayout()->addElement(0, 1, m_edfRect);

    m_plot->xAxis->setLabel(QStringLiteral("gap [mm]"));
    eb->setLabel(QStringLiteral("gap [mm]"));
    m_plot->yAxis->setLabel(tr("Number of gaps"));
    el->setLabel(tr("Share of gaps"));
    // The axes fit the data: the gaps from the first to the last interval
    // that holds any (not the whole 2 mm the file covers), every bar below
    // the top, the distribution from 0 to 1.
    int first = -1, last = -1;
    double tallest = 0.0;
    for (int j = 0; j < keys.size(); ++j)
        if (values.at(j) > 0.0) {
            if (first < 0)
                first = j;
            last = j;
            tallest = std::max(tallest, values.at(j));
        }
    if (first >= 0) {
        // The bound is included so that its line stays in view to the right of the data. With bars
        // 0.02 wide from 0.05 to 0.11 and a bound of 0.2, the range is 0.03 to 0.22.
        const double lo = keys.at(first) - width, hi = std::max(keys.at(last), double(m_bound)) + width;
        m_plot->xAxis->setRange(lo, hi);
        eb->setRange(lo, hi);
        m_plot->yAxis->setRange(0.0, 1.1 * tallest);
    } else {
        m_plot->xAxis->rescale();
        eb->rescale();
        m_plot->yAxis->setRange(0.0, 1.0);
    }
    el->setRange(0.0, 1.05);
    m_plot->xAxis->setOffset(5);
    m_plot->yAxis->setOffset(5);
    eb->grid()->setVisible(true);
    el->grid()->setVisible(true);
    m_plot->plotLayout()->setColumnStretchFactor(0, 4);
    m_plot->plotLayout()->setColumnStretchFactor(1, 3);
    m_plot->plotLayout()->setRowStretchFactor(0, 5);
    // Closes up cells of the legend left empty by entries removed earlier.
    m_plot->legend->simplify();
    m_plot->replot();
}

// Draws one histogram per series of the chosen case in shared axes. The path comes from
// onChangedPlotType, which must have run first. A false result means that nothing was drawn.
bool kyWinDialogPlot::plotForceGroups(const kyNetScene& scene, const QString& xLabel, const QString& yLabel)
{
    m_plot->xAxis->setLabel(xLabel);
    m_plot->yAxis->setLabel(yLabel);
    if (m_forceFilePath.isEmpty()) {
        setMessage(tr("No force log to plot: %1 is written by \"Calculate forces for gap cloud\" on the view toolbar.")
                       .arg(shownPath(mainServices().dataPath() + QStringLiteral("/gaps_TEST/_forces_INFO.txt"))));
        return false;
    }
    QVector<ForceCase> cases;
    QString error;
    // The case chosen, by its name (an empty one too); the first run when
    // none is chosen.
    const bool read = m_case->currentIndex() >= 0
                          ? kyForceCases::readRun(m_forceFilePath, m_selectedCase, cases, &error)
                          : kyForceCases::read(m_forceFilePath, cases, &error);
    if (!read) {
        setMessage(error);
        return false;
    }
    if (cases.isEmpty() || cases.first().forces.isEmpty() || cases.first().forces.first().isEmpty()) {
        setMessage(tr("The force log %1 holds no forces for the case \"%2\".")
                       .arg(shownPath(m_forceFilePath), m_selectedCase));
        return false;
    }
    setMessage(QString());
    // Series and diameters are matched by index, so the case needs a diameter for each of its
    // series.
    const ForceCase& c = cases.first();
    // Integer division: scale 1 gives 50 bins, scale 3 gives 16, and a scale above 50 is held at
    // one bin.
    const int n = std::max(1, 50 / m_barWidthScale);
    double lower = 0.0, upper = 0.0, largest = 0.0;
    bool first = true;
    // Each series in its own colour: the library's colour of its fastener
    // where no series before took it, else a hue of its own.
    QVector<QRgb> used;
    auto ownColour = [&used](QColor colour) {
        // rgb() ignores transparency, so two colours that differ only in alpha count as equal. The
        // replacement hues run 20, 157, 294, 71 and so on; as 137 and 360 share no factor, all 360
        // hues come up before one repeats. The alpha of the wanted colour is kept.
        for (int k = 0; used.contains(colour.rgb()) && k < 360; ++k)
            colour = QColor::fromHsv((k * 137 + 20) % 360, 200, 210, colour.alpha());
        used.append(colour.rgb());
        return colour;
    };
    // Later plottables are drawn over earlier ones, so going backwards puts the first series on
    // top. It also gives the last series first pick of its colour.
    for (int col = c.forces.size() - 1; col >= 0; --col) {
        const Histogram h = histogram(c.forces.at(col), n);
        if (h.centres.isEmpty())
            continue;
        // The first series that has values sets the range outright; starting from the zeros above
        // would tie the lower end to 0 for positive forces.
        lower = first ? double(h.lower) : std::min(lower, double(h.lower));
        upper = first ? double(h.upper) : std::max(upper, double(h.upper));
        largest = std::max(largest, h.largestCount);
        first = false;
        auto* bars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
        bars->setData(h.centres, h.counts, true);
        bars->setWidth(binWidth(h, n));
        const float d = c.diameters.at(col);
        const int group = scene.diameterGroupIndex(d);
        // Colour and diameter from the log are the fallback for a diameter without a group, or a
        // group whose default fastener is not found as a fixture.
        QColor colour = QColor::fromRgb(scene.partColour(col));
        QString name = QStringLiteral("d = ") + kyShownNumber(double(d));
        if (group >= 0) {
            const auto* proto = scene.fixtureLibrary.findByName(scene.groupDefaultFastenerName(group));
            if (const auto* f = dynamic_cast<const kyFixtureTerm*>(proto)) {
                colour = QColor::fromRgba(f->color);
                // Part transparency lets overlapping series show through each other.
                colour.setAlpha(200);
                name = QStringLiteral("d = ") + kyShownNumber(double(f->diameter));
            }
        }
        colour = ownColour(colour);
        bars->setPen(QPen(colour));
        bars->setBrush(QBrush(colour, Qt::SolidPattern));
        bars->setName(name);
    }
    if (first)
        return false;
    m_plot->xAxis->setRange(0.9 * lower, 1.1 * upper);
    m_plot->yAxis->setRange(0.0, 1.1 * largest);
    m_plot->legend->setVisible(true);
    m_plot->replot();
    return true;
}

// Undoes the second half of the verification plot. The order matters: the rect leaves the layout,
// then the plottables on its axes go, and only then is the rect deleted, because they still refer
// to those axes.
void kyWinDialogPlot::removeEdfRect()
{
    if (!m_edfRect)
        return;
    // take() hands the rect back without deleting it, hence the delete below.
    m_plot->plotLayout()->take(m_edfRect);
    // The curves on its axes go with it.
    for (int i = m_plot->plottableCount() - 1; i >= 0; --i) {
        // Counting down keeps the remaining indices valid, as a removal shifts those after it.
        QCPAbstractPlottable* p = m_plot->plottable(i);
        if (p->keyAxis() && p->keyAxis()->axisRect() == m_edfRect)
            m_plot->removePlottable(p);
    }
    delete m_edfRect;
    m_edfRect = nullptr;
    // Drops the emptied column, so the main axes get the full width again.
    m_plot->plotLayout()->simplify();
    m_plot->replot();
}

void kyWinDialogPlot::onButtonUpload()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene) {
        setMessage(tr("Open a project to plot its results."));
        return;
    }
    // Without a net the mean and maximum plots are treated as having no forces.
    kyCalcNet* net = scene->getCalcNetSet() ? scene->getCalcNetSet()->currentNet() : nullptr;
    m_plot->clearPlottables();
    // A kind without data shows empty axes, not the ranges and the legend
    // of the kind drawn before it.
    m_plot->legend->setVisible(false);
    m_plot->xAxis->setRange(0.0, 5.0);
    m_plot->yAxis->setRange(0.0, 5.0);
    const QString type = m_plotType->currentText();
    const QString xLabel = tr("Force value, [daN]"), yLabel = tr("Number of cases");
    if (type != QLatin1String("Verify result"))
        removeEdfRect();
    // The kind is told by its shown text, so these strings must equal the items added in the
    // constructor. A text that matches none of the first three is drawn as verification results.
    if (type == QLatin1String("Mean Forces") || type == QLatin1String("Max Forces")) {
        const bool mean = type == QLatin1String("Mean Forces");
        setPlotTitle(mean ? tr("Mean Forces") : tr("Max Forces"));
        m_plot->legend->setVisible(false);
        m_boundBox->setEnabled(false);
        m_plot->xAxis->setLabel(xLabel);
        m_plot->yAxis->setLabel(yLabel);
        // Gives the reference below an empty list to bind to when there is no net.
        const QVector<float> none;
        // What the mean and maximum force displays show: the last forces
        // calculation's (a cloud's mean and maximum, or the one force of
        // "Calculate forces") or the results last loaded from a file.
        const QVector<float>& forces = !net ? none : mean ? net->meanHoleForces : net->maxHoleForces;
        if (forces.isEmpty())
            setMessage(tr("No forces per hole to plot: they come from \"Calculate forces\" on the main toolbar or "
                          "\"Calculate forces for gap cloud\" on the view toolbar, run since the project was "
                          "opened, or from force results loaded from a file."));
        else
            setMessage(QString());
        drawHistogram(forces, xLabel, yLabel);
    } else if (type == QLatin1String("Force info")) {
        setPlotTitle(tr("Forces by fastener groups"));
        m_boundBox->setEnabled(false);
        // The result can be ignored here, since reading problems have already been put into the
        // message label.
        plotForceGroups(*scene, xLabel, yLabel);
    } else {
        setPlotTitle(tr("Verify results"));
        m_boundBox->setEnabled(true);
        m_plot->xAxis->setLabel(QStringLiteral("gap [mm]"));
        m_plot->yAxis->setLabel(tr("Number of gaps"));
        plotVerifyResults();
    }
    m_plot->replot();
}

// Takes effect at the next draw; the change alone does not move the bound line or recolour the
// bars.
void kyWinDialogPlot::onChangedBound(double value)
{
    if (mainServices().currentScene() && m_plotType->currentText() == QLatin1String("Verify result"))
        m_bound = float(value);
}

void kyWinDialogPlot::onChangedScale(int value)
{
    if (mainServices().currentScene())
        m_barWidthScale = std::max(1, value);
}

void kyWinDialogPlot::onChangedPlotType(const QString& text)
{
    if (!text.contains(QLatin1String("info"))) {
        m_case->setEnabled(false);
        m_case->clear();
        return;
    }
    m_case->setEnabled(true);
    // Cleared first, so that a missing folder or log makes plotForceGroups report it instead of
    // reading an earlier path.
    m_forceFilePath.clear();
    const QString folder = mainServices().dataPath() + QStringLiteral("/gaps_TEST/");
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Names are sorted without regard to case and the first match wins, so with several logs the
    // choice is by name and not by age.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (name.contains(QLatin1String("forces_INFO"))) {
            m_forceFilePath = folder + name;
            break;
        }
    if (m_forceFilePath.isEmpty())
        return;
    // Adding the first item to an empty list selects it and runs onChangedCase, so the first case
    // is already chosen when onButtonUpload draws next.
    for (const ForceCase& c : readForceCases(m_forceFilePath))
        m_case->addItem(c.name);
}

void kyWinDialogPlot::onChangedCase(const QString& text)
{
    // Only remembered here; the update button draws the newly chosen case.
    m_selectedCase = text;
}

void kyWinDialogPlot::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing by the button or the window frame ends with -1, which differs from both Accepted and
    // Rejected.
    done(-1);
}
