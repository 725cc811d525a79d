// Every number field of the program reads a typed text the one way: the C
// form, then the user's locale. What neither reads, what the two read as
// different numbers, what lies beyond the field's range and what the field
// would hold as 0 is refused where the user looks, and the field keeps its
// value. One table runs over every field (the spin boxes of every dialog and
// form, the number prompts, the range editors of the status bar) and the
// same texts under the C and a German locale.

#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"
#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyLegendTicks.h"
#include "app/kyWinMain.h"
#include "arrangement/kyGapParamList.h"
#include "assembly/kyNetScene.h"
#include "dialogs/kyInteractivePrompts.h"
#include "dialogs/kyWinDialogArrangeGap.h"
#include "dialogs/kyWinDialogArrangeNumber.h"
#include "dialogs/kyWinDialogArrangeProb.h"
#include "dialogs/kyCustomizeInterpolation.h"
#include "dialogs/kyWinDialogCustomize.h"
#include "dialogs/kyWinDialogGenerateGap.h"
#include "dialogs/kyWinDialogGenerateHoleShift.h"
#include "dialogs/kyWinDialogPlot.h"
#include "dialogs/kyWinDialogTestFastenersForce.h"
#include "scripting/kyDialogScript.h"
#include "workspace/kyIntegerSpinBox.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyNumberSpinBox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace kybatchtest;

namespace {

struct DefaultLocale {
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(before); }
    QLocale before;
};

const double refused = std::nan("");

// The texts of the table and the number each locale reads in them (NaN:
// refused by every field). "1.000" is one in the C form and a thousand in
// German, so German refuses it; "1e-50" is 0 in every field (a float, or
// a spin box's decimals) and is refused as too small. A field keeps a
// number with no more decimals than it holds and refuses one with more
// ("0.9555" where three are kept) rather than round it.
struct Typed {
    const char* text;
    double inC;
    double inGerman;
};
const Typed typedTexts[] = {
    {"0,05", refused, 0.05},   {"0.05", 0.05, 0.05},     {"1.000", 1.0, refused},
    {"1.000,5", refused, refused}, {"2.5e-3", 0.0025, 0.0025}, {"2,5e-3", refused, 0.0025},
    {"0,0025", refused, 0.0025}, {"0.9555", 0.9555, 0.9555}, {"0,175", refused, 0.175},
    {"1e400", refused, refused}, {"1e-50", refused, refused}, {"abc", refused, refused}, {"", refused, refused},
};
const char* const locales[] = {"C", "de_DE"};

// Types into the field as a user does and ends the entry with Return.
void typeAndReturn(QWidget* field, const QString& text)
{
    field->setFocus();
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        box->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The number a field with these decimals would hold for v.
double atDecimals(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// Whether a field with these decimals holds v as it is.
bool holds(double v, int decimals)
{
    return std::fabs(atDecimals(v, decimals) - v) <= 1e-12 * std::max(1.0, std::fabs(v));
}

// What a spin box takes of a number typed as text: a whole-number field
// only digits; a number field the number when it lies in its range and has
// no more decimals than the field keeps.
double spinTakes(const QAbstractSpinBox* box, const char* text, double v)
{
    if (std::isnan(v))
        return v;
    if (const auto* whole = qobject_cast<const QSpinBox*>(box)) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
        if (!digits.match(QString::fromLatin1(text)).hasMatch() || v < whole->minimum() || v > whole->maximum())
            return refused;
        return v;
    }
    const auto* real = qobject_cast<const QDoubleSpinBox*>(box);
    if (v < real->minimum() || v > real->maximum() || !holds(v, real->decimals()))
        return refused;
    return v;
}

// A value of the spin box's range that none of the texts reads as.
double oldValueFor(const QAbstractSpinBox* box)
{
    if (const auto* whole = qobject_cast<const QSpinBox*>(box))
        return whole->maximum() > whole->minimum() ? whole->maximum() - (whole->maximum() - whole->minimum()) / 3
                                                   : whole->minimum();
    const auto* real = qobject_cast<const QDoubleSpinBox*>(box);
    const double scale = std::pow(10.0, real->decimals());
    const double lo = std::max(real->minimum(), -1000.0), hi = std::min(real->maximum(), 1000.0);
    return std::round((lo + 0.6180339 * (hi - lo)) * scale) / scale;
}

double spinValue(const QAbstractSpinBox* box)
{
    if (const auto* whole = qobject_cast<const QSpinBox*>(box))
        return whole->value();
    return qobject_cast<const QDoubleSpinBox*>(box)->value();
}

void setSpinValue(QAbstractSpinBox* box, double v)
{
    if (auto* whole = qobject_cast<QSpinBox*>(box))
        whole->setValue(int(v));
    else
        qobject_cast<QDoubleSpinBox*>(box)->setValue(v);
}

QString lastRefusalOf(const QAbstractSpinBox* box)
{
    if (const auto* n = qobject_cast<const kyNumberSpinBox*>(box))
        return n->lastRefusal();
    if (const auto* i = qobject_cast<const kyIntegerSpinBox*>(box))
        return i->lastRefusal();
    return QString();
}

// Keeps a Return that a field let through from pressing the dialog's
// default button (which would run the dialog's action with each value).
struct ReturnCatcher : QObject {
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
};

// The dialogs that hold spin boxes, made as the window makes them.
std::vector<std::unique_ptr<QWidget>> numberDialogs(QWidget* parent)
{
    std::vector<std::unique_ptr<QWidget>> out;
    out.emplace_back(new kyWinDialogCustomize(parent));
    out.emplace_back(new kyWinDialogArrangeGap(parent));
    out.emplace_back(new kyWinDialogArrangeNumber(parent));
    out.emplace_back(new kyWinDialogArrangeProb(parent));
    out.emplace_back(new kyWinDialogGenerateGap(parent));
    out.emplace_back(new kyWinDialogGenerateHoleShift(parent));
    out.emplace_back(new kyWinDialogTestFastenersForce(parent));
    out.emplace_back(new kyWinDialogPlot(QVector<float>{1.0f, 2.0f, 2.5f, 4.0f}, parent));
    out.emplace_back(new kyDialogScript(parent));
    return out;
}

// The number prompts of the program's actions: title, label, value, range
// and decimals as the actions ask (decimals < 0: a whole number).
struct Prompt {
    const char* title;
    const char* label;
    double value, min, max;
    int decimals;
};
const Prompt prompts_[] = {
    {"Forces calculation", "The gap should be reduced to ... [mm]:", 0.0, 0.0, 10.0, 4},
    {"Forces calculation", "The gap should be reduced to ... [mm]:", 0.0, 0.0, 10.0, 5},
    {"Forces calculation", "distance * (force)^a, a =", 1.0, 0.0, 10.0, 5},
    {"Forces calculation", "lp-norm, p = ", 3, 0, 100, -1},
    {"Geodesic distance calculation", "Enter id of initial quad ... :", 0, 0, 62, -1},
};

} // namespace

// The spin boxes of every dialog and form and the number prompts: each
// text under each locale is taken as the number it reads as (at the field's
// decimals), or refused with a box that names the field and the value kept,
// which the field shows again. A refused Return does not close the prompt.
TEST(NumberFields, EverySpinBoxAndPromptTakesTheNumberOrRefusesItAloud)
{
    GeneratedWindow w(QStringLiteral("number-fields"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    int fields = 0;
    ReturnCatcher catcher;
    for (const auto& dialog : numberDialogs(w.window)) {
        dialog->installEventFilter(&catcher);
        dialog->show();
        const QList<QAbstractSpinBox*> boxes = dialog->findChildren<QAbstractSpinBox*>();
        for (QAbstractSpinBox* box : boxes) {
            const std::string where = dialog->metaObject()->className() + std::string(" ")
                                      + box->objectName().toStdString();
            SCOPED_TRACE(where);
            ASSERT_TRUE(qobject_cast<kyNumberSpinBox*>(box) || qobject_cast<kyIntegerSpinBox*>(box))
                << "a spin box of the toolkit reads numbers its own way";
            box->setEnabled(true);
            ++fields;
            // Every refusal names the field as the user sees it.
            QString name = kyNumberFields::fieldName(box);
            while (name.endsWith(QLatin1Char(':')))
                name.chop(1);
            EXPECT_FALSE(name.trimmed().isEmpty()) << "a field without a name";
            for (const char* locale : locales) {
                DefaultLocale in(locale);
                for (const Typed& t : typedTexts) {
                    SCOPED_TRACE(std::string(locale) + " \"" + t.text + "\"");
                    const double old = oldValueFor(box);
                    setSpinValue(box, old);
                    const QString oldText = box->text();
                    const int said = unattendedPrompts().transcript().size();
                    typeAndReturn(box, QString::fromLatin1(t.text));
                    const double takes = spinTakes(box, t.text, QLocale().language() == QLocale::C ? t.inC : t.inGerman);
                    const QStringList now = unattendedPrompts().transcript().mid(said);
                    if (std::isnan(takes)) {
                        EXPECT_EQ(spinValue(box), old) << "refused: the value kept";
                        EXPECT_EQ(box->text(), oldText) << "refused: the value kept is shown";
                        ASSERT_EQ(now.size(), 1) << "a refusal is said once";
                        EXPECT_TRUE(now.first().contains(QStringLiteral("The field keeps ") + oldText))
                            << now.first().toStdString();
                        EXPECT_EQ(lastRefusalOf(box), now.first().mid(now.first().indexOf(QStringLiteral(": ")) + 2));
                        EXPECT_TRUE(lastRefusalOf(box).startsWith(name.trimmed() + QStringLiteral(": ")))
                            << lastRefusalOf(box).toStdString();
                        // A number the field would round is refused with what it would become.
                        const double reads = QLocale().language() == QLocale::C ? t.inC : t.inGerman;
                        const auto* real = qobject_cast<const kyNumberSpinBox*>(box);
                        if (real && !std::isnan(reads) && reads >= real->minimum() && reads <= real->maximum())
                            EXPECT_TRUE(now.first().contains(
                                QStringLiteral("it would become ") + real->textFromValue(atDecimals(reads, real->decimals()))))
                                << now.first().toStdString();
                    } else {
                        EXPECT_DOUBLE_EQ(spinValue(box), takes);
                        EXPECT_TRUE(now.isEmpty()) << now.join('\n').toStdString();
                        EXPECT_TRUE(lastRefusalOf(box).isEmpty());
                    }
                }
            }
        }
        dialog->hide();
    }
    EXPECT_GE(fields, 40);

    // The number prompts, answered by typing into their field.
    kyInteractivePrompts interactive;
    for (const Prompt& p : prompts_) {
        SCOPED_TRACE(p.label);
        for (const char* locale : locales) {
            DefaultLocale in(locale);
            for (const Typed& t : typedTexts) {
                SCOPED_TRACE(std::string(locale) + " \"" + t.text + "\"");
                bool closedByReturn = false;
                int said = unattendedPrompts().transcript().size();
                double expectedValue = refused;
                QTimer::singleShot(0, [&] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    ASSERT_TRUE(dialog);
                    auto* box = dialog->findChild<QAbstractSpinBox*>();
                    ASSERT_TRUE(box);
                    expectedValue =
                        spinTakes(box, t.text, QLocale().language() == QLocale::C ? t.inC : t.inGerman);
                    typeAndReturn(box, QString::fromLatin1(t.text));
                    closedByReturn = !dialog->isVisible();
                    if (!closedByReturn)
                        dialog->reject();
                });
                bool ok = false;
                const double got = p.decimals < 0
                                       ? interactive.integer(w.window, QString::fromLatin1(p.title),
                                                             QString::fromLatin1(p.label), int(p.value), int(p.min),
                                                             int(p.max), 1, &ok)
                                       : interactive.real(w.window, QString::fromLatin1(p.title),
                                                          QString::fromLatin1(p.label), p.value, p.min, p.max,
                                                          p.decimals, &ok);
                const QStringList now = unattendedPrompts().transcript().mid(said);
                if (std::isnan(expectedValue)) {
                    EXPECT_FALSE(closedByReturn) << "a refused entry leaves the prompt open";
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(got, p.value);
                    ASSERT_EQ(now.size(), 1);
                    EXPECT_TRUE(now.first().startsWith(QString::fromLatin1(p.title) + QStringLiteral(": ")
                                                       + QString::fromLatin1(p.label).remove(QLatin1Char(':')).trimmed()))
                        << now.first().toStdString();
                } else {
                    EXPECT_TRUE(closedByReturn);
                    EXPECT_TRUE(ok);
                    EXPECT_DOUBLE_EQ(got, expectedValue);
                    EXPECT_TRUE(now.isEmpty());
                }
            }
        }
    }
}

// A number typed with as many decimals as a field keeps is kept as typed,
// in the C form and in German; one more decimal is refused with a box that
// says what the field would make of it, and the field keeps its value. The
// fields of a gap, a tolerance in mm or a probability keep four decimals, so
// that "2.5e-3" is a required gap of 0.0025 and "0.9555" a probability.
TEST(NumberFields, EachFieldKeepsTheDecimalsTypedOrSaysWhatTheyWouldBecome)
{
    GeneratedWindow w(QStringLiteral("number-decimals"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    ReturnCatcher catcher;
    const auto dialogs = numberDialogs(w.window);
    for (const auto& dialog : dialogs) {
        dialog->installEventFilter(&catcher);
        dialog->show();
        for (kyNumberSpinBox* box : dialog->findChildren<kyNumberSpinBox*>()) {
            SCOPED_TRACE(dialog->metaObject()->className() + std::string(" ") + box->objectName().toStdString());
            box->setEnabled(true);
            const int d = box->decimals();
            // 7 in the last decimal a field keeps, and then one further.
            const double base = std::max(box->minimum(), 0.0);
            const double kept = base + 7.0 * std::pow(10.0, -d);
            const double finer = base + 7.0 * std::pow(10.0, -d - 1);
            ASSERT_LE(kept, box->maximum());
            for (const char* locale : locales) {
                DefaultLocale in(locale);
                QLocale typed;
                typed.setNumberOptions(QLocale::OmitGroupSeparator);
                setSpinValue(box, oldValueFor(box));
                const double old = box->value();
                const QString oldText = box->text();
                int said = unattendedPrompts().transcript().size();
                typeAndReturn(box, typed.toString(kept, 'f', d));
                EXPECT_DOUBLE_EQ(box->value(), kept) << typed.toString(kept, 'f', d).toStdString();
                EXPECT_EQ(unattendedPrompts().transcript().size(), said);

                setSpinValue(box, old);
                said = unattendedPrompts().transcript().size();
                const QString text = typed.toString(finer, 'f', d + 1);
                typeAndReturn(box, text);
                EXPECT_EQ(box->value(), old) << text.toStdString();
                EXPECT_EQ(box->text(), oldText);
                const QStringList now = unattendedPrompts().transcript().mid(said);
                ASSERT_EQ(now.size(), 1) << text.toStdString();
                const QString decimals = d == 1 ? QStringLiteral("1 decimal") : QStringLiteral("%1 decimals").arg(d);
                EXPECT_TRUE(now.first().contains(QStringLiteral("\"%1\" has more decimals than the %2 this field keeps: "
                                                                "it would become %3. The field keeps %4.")
                                                     .arg(text, decimals, box->textFromValue(atDecimals(finer, d)),
                                                          oldText)))
                    << now.first().toStdString();
            }
        }
        dialog->hide();
    }

    // The fields the quantity names: the value typed, as typed.
    struct Named {
        int dialog;  // index in numberDialogs
        const char* field;
        const char* locale;
        const char* text;
        double value;
    };
    const Named named[] = {
        {1, "m_spinGap", "C", "2.5e-3", 0.0025},         {1, "m_spinGap", "de_DE", "0,0025", 0.0025},
        {1, "m_spinGap", "de_DE", "2,5e-3", 0.0025},     {3, "m_probLimit", "C", "0.9555", 0.9555},
        {3, "m_gapLimit", "de_DE", "0,0025", 0.0025},    {0, "m_quadSpinX", "de_DE", "0,175", 0.175},
        {0, "m_quadSpinZ", "C", "0.0125", 0.0125},       {4, "m_spinMaxGap", "de_DE", "0,0025", 0.0025},
        {4, "m_setValSpin", "C", "-0.0125", -0.0125},    {4, "m_addValSpin", "de_DE", "0,0125", 0.0125},
        {2, "m_spinMaxGap", "C", "0.0025", 0.0025},      {5, "m_spinDeviation", "de_DE", "0,0025", 0.0025},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(std::string(n.field) + " " + n.locale + " \"" + n.text + "\"");
        DefaultLocale in(n.locale);
        auto* box = dialogs.at(size_t(n.dialog))->findChild<kyNumberSpinBox*>(QLatin1String(n.field));
        ASSERT_TRUE(box);
        box->setEnabled(true);
        const int said = unattendedPrompts().transcript().size();
        typeAndReturn(box, QString::fromLatin1(n.text));
        EXPECT_DOUBLE_EQ(box->value(), n.value);
        EXPECT_EQ(unattendedPrompts().transcript().size(), said);
    }
}

// A parameter list of the random gap generator reads its numbers as the
// number fields do: a pair line of a typed text and 0.0025 is that pair
// where the fields read the text, and is refused with its line number
// where they refuse it (under C, "0,05" is two numbers, so the line holds
// three and is refused, not read as G = 0 and alpha = 5).
TEST(NumberFields, ParameterListsReadTheirNumbersAsTheFieldsDo)
{
    for (const char* locale : locales) {
        DefaultLocale in(locale);
        for (const Typed& t : typedTexts) {
            SCOPED_TRACE(std::string(locale) + " \"" + t.text + "\"");
            const double reads = QLocale().language() == QLocale::C ? t.inC : t.inGerman;
            for (bool verification : {false, true}) {
                const kyGapParamList list = kyGapParamList::parse(
                    QByteArray("0.5 0.002\n") + t.text + QByteArray(" 0.0025\n"), verification);
                if (std::isnan(reads)) {
                    EXPECT_EQ(list.pairs.size(), 1);
                    ASSERT_EQ(list.problems.size(), 1);
                    EXPECT_TRUE(list.problems.first().startsWith(QStringLiteral("line 2: ")))
                        << list.problems.first().toStdString();
                } else {
                    EXPECT_TRUE(list.problems.isEmpty()) << list.problems.join('\n').toStdString();
                    ASSERT_EQ(list.pairs.size(), 2);
                    EXPECT_EQ(list.pairs.at(1).first, float(reads));
                    EXPECT_EQ(list.pairs.at(1).second, 0.0025f);
                }
            }
        }
    }
    // The line of the report: German "0,05 0,0025" is one pair; in C the
    // same line is four numbers and refused; a list line reads the same way.
    {
        DefaultLocale de("de_DE");
        const kyGapParamList list = kyGapParamList::parse("0,05 0,0025\n", false);
        EXPECT_TRUE(list.problems.isEmpty()) << list.problems.join('\n').toStdString();
        const QVector<QPair<float, float>> pairs{{0.05f, 0.0025f}};
        EXPECT_EQ(list.pairs, pairs);
        const kyGapParamList lists = kyGapParamList::parse("G 0,05; 0,1\nalpha 0,0025 0,005", false);
        const QVector<QPair<float, float>> all{{0.05f, 0.0025f}, {0.05f, 0.005f}, {0.1f, 0.0025f}, {0.1f, 0.005f}};
        EXPECT_EQ(lists.pairs, all);
        // A comma that would both separate and mark decimals is refused.
        const kyGapParamList mixed = kyGapParamList::parse("G 0,05,0,1\nalpha 0,0025", false);
        ASSERT_FALSE(mixed.problems.isEmpty());
        EXPECT_TRUE(mixed.problems.first().startsWith(QStringLiteral("line 1: \"0,05,0,1\" is no number")))
            << mixed.problems.first().toStdString();
    }
    {
        DefaultLocale c("C");
        const kyGapParamList list = kyGapParamList::parse("0,05 0,0025\n0.05 0.0025 7\n\n0.1\n", false);
        EXPECT_EQ(list.problems,
                  QStringList({QStringLiteral("line 1: a pair takes two numbers, G and alpha; this line has 4"),
                               QStringLiteral("line 2: a pair takes two numbers, G and alpha; this line has 3"),
                               QStringLiteral("line 4: a pair takes two numbers, G and alpha; this line has 1")}));
        EXPECT_TRUE(list.pairs.isEmpty());
    }
}

// No part of the program makes a spin box of the toolkit: every one is the
// program's number field (forms promote theirs).
TEST(NumberFields, NoToolkitSpinBoxIsMade)
{
    const QRegularExpression made(
        QStringLiteral("new Q(Double)?SpinBox\\b|class=\"Q(Double)?SpinBox\"|QInputDialog::get(Int|Double)"));
    QStringList found;
    for (const char* folder : {"app", "dialogs", "workspace", "scripting", "commands"}) {
        QDirIterator it(kytest::sourceDir() + QLatin1Char('/') + QString::fromLatin1(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            if (made.match(QString::fromUtf8(f.readAll())).hasMatch())
                found << f.fileName();
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

// The range editors of the status bar in the user scale: the same texts,
// taken, or refused with the text shown before kept and a box that says
// why whole (the status bar would cut a long reason) and names the editor;
// a minimum above the maximum is refused.
TEST(NumberFields, RangeEditorsTakeTheNumberOrRefuseIt)
{
    GeneratedWindow w(QStringLiteral("number-range"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    w.window->leftToolBar->action(kyLeftToolBar::UserScale)->trigger();
    ASSERT_EQ(s.scaleMode, kySCALE_USER);
    const int f = s.displayedField;
    struct Editor {
        const char* name;
        QLineEdit* edit;
        float* stored;
        QString shown;  // the text before each case
        float value;
    };
    Editor editors[] = {
        {"Legend minimum", w.window->minEdit, &s.userMinimum[f], QStringLiteral("-5"), -5.0f},
        {"Legend maximum", w.window->maxEdit, &s.userMaximum[f], QStringLiteral("7"), 7.0f},
        {"Bound", w.window->boundEdit, &s.binaryThreshold[f], QStringLiteral("0.125"), 0.125f},
    };
    // The box a refusal gives, as the prompt service's transcript holds it.
    auto box = [](const QString& name, const QString& why, const QString& kept) {
        return QStringLiteral("Legend range: ") + name + QStringLiteral(": ") + why
               + QStringLiteral(". The field keeps ") + kept + QStringLiteral(".");
    };
    // A range of -5 to 7, within which every number of the table lies.
    typeAndReturn(w.window->maxEdit, QStringLiteral("7"));
    typeAndReturn(w.window->minEdit, QStringLiteral("-5"));
    for (Editor& e : editors) {
        for (const char* locale : locales) {
            DefaultLocale in(locale);
            for (const Typed& t : typedTexts) {
                SCOPED_TRACE(std::string(e.name) + " " + locale + " \"" + t.text + "\"");
                // The editor as a valid entry leaves it.
                {
                    DefaultLocale c("C");
                    typeAndReturn(e.edit, e.shown);
                }
                ASSERT_EQ(*e.stored, e.value);
                const int said = unattendedPrompts().transcript().size();
                typeAndReturn(e.edit, QString::fromLatin1(t.text));
                const double reads = QLocale().language() == QLocale::C ? t.inC : t.inGerman;
                const QStringList now = unattendedPrompts().transcript().mid(said);
                EXPECT_TRUE(w.window->statusBar()->currentMessage().isEmpty())
                    << w.window->statusBar()->currentMessage().toStdString();
                if (std::isnan(reads)) {
                    EXPECT_EQ(*e.stored, e.value);
                    EXPECT_EQ(e.edit->text(), e.shown) << "the text shown before, as it was shown";
                    ASSERT_EQ(now.size(), 1) << "a refusal is said once";
                    EXPECT_TRUE(now.first().startsWith(QStringLiteral("Legend range: ") + QString::fromLatin1(e.name)
                                                       + QStringLiteral(": ")))
                        << now.first().toStdString();
                    EXPECT_TRUE(now.first().endsWith(QStringLiteral(". The field keeps ") + e.shown + QStringLiteral(".")))
                        << now.first().toStdString();
                } else {
                    EXPECT_EQ(*e.stored, float(reads));
                    EXPECT_EQ(e.edit->text(), QString::fromLatin1(t.text));
                    EXPECT_TRUE(now.isEmpty()) << now.join('\n').toStdString();
                }
            }
        }
    }

    // "1.000" under German: both readings named, the whole reason said.
    {
        DefaultLocale de("de_DE");
        const int said = unattendedPrompts().transcript().size();
        typeAndReturn(w.window->maxEdit, QStringLiteral("1.000"));
        EXPECT_EQ(unattendedPrompts().transcript().mid(said),
                  QStringList{box(QStringLiteral("Legend maximum"),
                                  QStringLiteral("\"1.000\" reads as 1 in the C form and as 1000 in the form of German: "
                                                 "type the one meant, 1 or 1000"),
                                  QStringLiteral("7"))});
        typeAndReturn(w.window->maxEdit, QStringLiteral("1000"));
        EXPECT_EQ(s.userMaximum[f], 1000.0f);
    }
    // A minimum above the maximum, and a maximum below the minimum.
    typeAndReturn(w.window->maxEdit, QStringLiteral("2"));
    typeAndReturn(w.window->minEdit, QStringLiteral("1"));
    int said = unattendedPrompts().transcript().size();
    typeAndReturn(w.window->minEdit, QStringLiteral("3"));
    EXPECT_EQ(s.userMinimum[f], 1.0f);
    EXPECT_EQ(w.window->minEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(unattendedPrompts().transcript().mid(said),
              QStringList{box(QStringLiteral("Legend minimum"),
                              QStringLiteral("the minimum 3 would lie above the maximum 2"), QStringLiteral("1"))});
    said = unattendedPrompts().transcript().size();
    typeAndReturn(w.window->maxEdit, QStringLiteral("0.5"));
    EXPECT_EQ(s.userMaximum[f], 2.0f);
    EXPECT_EQ(unattendedPrompts().transcript().mid(said),
              QStringList{box(QStringLiteral("Legend maximum"),
                              QStringLiteral("the maximum 0.5 would lie below the minimum 1"), QStringLiteral("2"))});
    typeAndReturn(w.window->maxEdit, QStringLiteral("1"));
    EXPECT_EQ(s.userMaximum[f], 1.0f) << "a range of one value is taken";
}

// The range editors show a value in the form of the user's locale, as the
// spin boxes do: a maximum of 0.17471986 is "0.175" in C and "0,175" in
// German (where "0.175" would be a text of another form); a refused entry
// shows it again as it was shown, and the legend reads it back.
TEST(NumberFields, TheRangeEditorsShowTheLocalesFormAndARefusalKeepsIt)
{
    GeneratedWindow w(QStringLiteral("number-shown"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    const int f = s.displayedField;
    const struct {
        const char* locale;
        const char* shown;
    } cases[] = {{"C", "0.175"}, {"de_DE", "0,175"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        DefaultLocale in(c.locale);
        s.userMinimum[f] = 0.0f;
        s.userMaximum[f] = 0.17471986f;
        w.window->leftToolBar->action(kyLeftToolBar::GlobalScale)->trigger();
        w.window->leftToolBar->action(kyLeftToolBar::UserScale)->trigger();
        ASSERT_EQ(s.scaleMode, kySCALE_USER);
        ASSERT_EQ(w.window->maxEdit->text(), QString::fromLatin1(c.shown));
        typeAndReturn(w.window->maxEdit, QStringLiteral("abc"));
        EXPECT_EQ(w.window->maxEdit->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(s.userMaximum[f], 0.17471986f);
        EXPECT_TRUE(unattendedPrompts().transcript().last().endsWith(
            QStringLiteral("The field keeps ") + QString::fromLatin1(c.shown) + QStringLiteral(".")))
            << unattendedPrompts().transcript().last().toStdString();
        const QVector<kyLegendTick> ticks = kyLegendTicks::ticks(w.window->minEdit->text(), w.window->maxEdit->text(),
                                                                 false, false, kyFIELD_GAP, 3);
        ASSERT_EQ(ticks.size(), 6);
        // The legend writes its numbers in the same form.
        EXPECT_EQ(ticks.first().text, QString::fromLatin1(c.shown));
        EXPECT_EQ(ticks.last().text, QString::fromLatin1(c.shown).left(1) + QLocale().decimalPoint() + "000");
    }
}

// Under a display: the random gap generator after "1.000" was typed into
// its amplitude under German, the field showing the value it kept, and the
// box that says why (KYLN_TEST_PICTURES and KYLN_SHOTS keep the pictures).
TEST(NumberFieldsGl, ARefusalAsTheUserSeesIt)
{
    GeneratedWindow w(QStringLiteral("number-picture"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    DefaultLocale de("de_DE");
    kyWinDialogGenerateGap dialog(w.window);
    ReturnCatcher catcher;
    dialog.installEventFilter(&catcher);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* amplitude = dialog.findChild<kyNumberSpinBox*>(QStringLiteral("m_spinMaxGap"));
    ASSERT_TRUE(amplitude);
    amplitude->setValue(0.05);
    const QString shown = amplitude->text();
    EXPECT_EQ(shown, QLocale().toString(0.05, 'f', amplitude->decimals()));
    const int said = unattendedPrompts().transcript().size();
    typeAndReturn(amplitude, QStringLiteral("1.000"));
    EXPECT_EQ(amplitude->value(), 0.05);
    EXPECT_EQ(amplitude->text(), shown);
    const QStringList now = unattendedPrompts().transcript().mid(said);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now.first(), dialog.windowTitle() + QStringLiteral(": Amplitude, [mm]: \"1.000\" reads as 1 in the C "
                                                                  "form and as 1000 in the form of German: type the "
                                                                  "one meant, 1 or 1000. The field keeps ")
                               + shown + QStringLiteral("."));
    kytest::keepPicture(dialog.grab().toImage(), QStringLiteral("number-field-refused"));
    pictureLastBox(&dialog, dialog.windowTitle(), QStringLiteral("number-field-refusal-box"), QMessageBox::Warning);
}

// Under a display and a German locale: the fields that keep four decimals
// show what was typed ("0,0025" as the required gap, "0,9555" as the
// probability, "0,175" as the quad tolerance), and a number finer than a
// field keeps ("Add value", beside its button) gives a box that names the
// field and what the number would become (KYLN_TEST_PICTURES and
// KYLN_SHOTS keep the pictures).
TEST(NumberFieldsGl, FieldsShowTheDecimalsTypedAndABoxSaysWhatAFinerNumberWouldBecome)
{
    GeneratedWindow w(QStringLiteral("number-decimals-picture"),
                      {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    DefaultLocale de("de_DE");
    ReturnCatcher catcher;
    struct Shown {
        const char* picture;
        const char* field;
        const char* text;
    };
    kyWinDialogArrangeGap gap(w.window);
    kyWinDialogArrangeProb prob(w.window);
    kyWinDialogCustomize customize(w.window);
    customize.tabWidget->setCurrentWidget(customize.interpolationPage);
    kyWinDialogGenerateGap generator(w.window);
    const std::pair<QDialog*, Shown> shown[] = {
        {&gap, {"number-decimals-required-gap", "m_spinGap", "0,0025"}},
        {&prob, {"number-decimals-probability", "m_probLimit", "0,9555"}},
        {&customize, {"number-decimals-quad-tolerance", "m_quadSpinX", "0,175"}},
        {&generator, {"number-decimals-set-value", "m_setValSpin", "0,0025"}},
    };
    for (const auto& [dialog, s] : shown) {
        SCOPED_TRACE(s.field);
        dialog->installEventFilter(&catcher);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* box = dialog->findChild<kyNumberSpinBox*>(QLatin1String(s.field));
        ASSERT_TRUE(box);
        const int said = unattendedPrompts().transcript().size();
        typeAndReturn(box, QString::fromLatin1(s.text));
        EXPECT_EQ(unattendedPrompts().transcript().size(), said);
        EXPECT_EQ(box->text(), QLocale().toString(box->value(), 'f', 4));
        EXPECT_EQ(box->value(), QLocale().toDouble(QString::fromLatin1(s.text)));
        kytest::keepPicture(dialog->grab().toImage(), QString::fromLatin1(s.picture));
    }
    auto* add = generator.findChild<kyNumberSpinBox*>(QStringLiteral("m_addValSpin"));
    ASSERT_TRUE(add);
    const QString kept = add->text();
    const int said = unattendedPrompts().transcript().size();
    typeAndReturn(add, QStringLiteral("0,00025"));
    const QStringList now = unattendedPrompts().transcript().mid(said);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now.first(), generator.windowTitle()
                               + QStringLiteral(": Add value: \"0,00025\" has more decimals than the 4 decimals this "
                                                "field keeps: it would become 0,0003. The field keeps ")
                               + kept + QStringLiteral("."));
    pictureLastBox(&generator, generator.windowTitle(), QStringLiteral("number-decimals-refusal-box"),
                   QMessageBox::Warning);
}

// The legend reads the range editors as the program showed them (the C
// form) also under German, where "1.000" typed would be refused as two
// numbers: the top tick of a range 0 to 1 is 1, written in German's form.
TEST(NumberFields, TheLegendReadsTheEditorsShownTextUnderGerman)
{
    DefaultLocale de("de_DE");
    const QVector<kyLegendTick> ticks =
        kyLegendTicks::ticks(QStringLiteral("0.000"), QStringLiteral("1.000"), false, false, kyFIELD_GAP, 2);
    ASSERT_EQ(ticks.size(), 6);
    EXPECT_EQ(ticks.first().text, QStringLiteral("1,00"));
    EXPECT_EQ(ticks.last().text, QStringLiteral("0,00"));
}
