// The fixture edit dialogs (fastening, clamp, hole, probe): what each hands
// back (result, edited copy, change mask, template) for the inputs a user
// gives, driven modally on the offscreen platform.

#include "kyDialogTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyRivetTerm.h"
#include "dialogs/kyDialogSupport.h"
#include "dialogs/kyWinDialogClampUpdate.h"
#include "dialogs/kyWinDialogFFEUpdate.h"
#include "dialogs/kyWinDialogHoleUpdate.h"
#include "dialogs/kyWinDialogProbeUpdate.h"

#include <QLocale>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kytest;

namespace {

// Types text into a field as a user does.
void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

template <typename T>
std::unique_ptr<T> fixture(const QString& name, int holeIndex, float forceN, float diameter, uint32_t mask = 0)
{
    auto t = std::make_unique<T>();
    t->name = name;
    t->holeIndex = holeIndex;
    t->forceN = forceN;
    t->force = kyV3d(0, 0, forceN);
    t->diameter = diameter;
    t->fieldMask = mask;
    return t;
}

std::unique_ptr<kyDrillTerm> drill(const QString& name, const QVector<int>& parts, const QVector<float>& forces)
{
    auto d = std::make_unique<kyDrillTerm>();
    d->name = name;
    d->partIndices = parts;
    d->partForces = forces;
    for (int p : parts) {
        d->startPositions.append(kyV3d(0, 0, float(p)));
        d->endPositions.append(kyV3d(0, 0, float(p) + 1));
    }
    return d;
}

std::unique_ptr<kyClampTerm> clamp(const QString& name, const QVector<int>& parts, const QVector<kyV3d>& forces,
                                   const kyV3d& normal = kyV3d(0, 0, 1))
{
    auto c = std::make_unique<kyClampTerm>();
    c->name = name;
    c->normal = normal;
    c->partIndices = parts;
    c->forces = forces;
    for (int p : parts) {
        c->startPositions.append(kyV3d(10, 20, float(p)));
        c->endPositions.append(kyV3d(10, 20, float(p) + 1));
    }
    return c;
}

// The box of a refused number over the dialog, as the interactive service
// shows it, among the dialog pictures.
void pictureRefusal(QWidget& dialog, const QString& said)
{
    const int colon = said.indexOf(QStringLiteral(": "));
    QMessageBox box(QMessageBox::Warning, said.left(colon), said.mid(colon + 2), QMessageBox::Ok, &dialog);
    savePicture(dialog, QStringLiteral("edit-fastening-refused-number-dialog"));
    EXPECT_TRUE(savePicture(box, QStringLiteral("edit-fastening-refused-number-box")));
}

struct EditScene {
    std::unique_ptr<kyNetScene> scene = makeDialogScene();
    CurrentScene current{scene.get()};
    EditScene()
    {
        addDialogHole(*scene, {0, 1}, 10, 20, 4.8f, QStringLiteral("H1"));
        addDialogHole(*scene, {1, 2}, 30, 40, 6.35f, QStringLiteral("H2"));
    }
};

} // namespace

// ---- fastening dialog, single mode ----

TEST(FastenerEditDialog, SingleSwitchesActOnTheCopyAtOnceAndCloseGivesZero)
{
    EditScene s;
    ModalPrompts modal;
    auto installed = fixture<kyFastenerTerm>("F1", 0, 500, 4.8f, 0x48);
    std::unique_ptr<kyThroughConnectionTerm> copy(installed->clone());
    kyWinDialogFFEUpdate dialog(copy.get());
    EXPECT_EQ(dialog.windowTitle(), "Edit Fastening");
    EXPECT_TRUE(dialog.m_checkName->isChecked());
    EXPECT_TRUE(dialog.m_checkForceNormal->isChecked());
    EXPECT_FALSE(dialog.m_checkPos->isChecked());
    EXPECT_FALSE(dialog.m_checkResult->isChecked());
    EXPECT_EQ(dialog.m_holeName->text(), "H1");
    EXPECT_EQ(dialog.m_comboPartPos->count(), 2);
    EXPECT_EQ(dialog.m_comboPartPos->itemText(1), "Frame");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);

    const int result = runModal(dialog, {[&](QWidget*) {
                                    clickButton(dialog.m_checkName);
                                    EXPECT_EQ(copy->fieldMask, 0x08u);
                                    dialog.close();
                                }});
    EXPECT_EQ(result, kyFixtureEditDialog::Closed);
    EXPECT_EQ(installed->fieldMask, 0x48u);
}

TEST(FastenerEditDialog, SingleUpdateTable)
{
    // Inputs typed into the single fastening form, then OK: the copy's values.
    struct Case {
        const char* label;
        int kind;            // the copy's kind
        QString force;       // typed force, empty: untouched
        QString diameter;    // typed diameter, empty: untouched
        int typeRow;         // Type row chosen, -1 untouched
        int drillRow;        // part-to-drill row chosen, -1 untouched
        float forceN;
        kyV3d force3;        // the force vector afterwards
        QString shown[3];    // the three force fields afterwards
        float diameterAfter;
        int kindAfter;
        QVector<float> partForces;
    };
    const Case cases[] = {
        {"fastener force along its normal", kyTERM_FASTENER, "500", "", -1, -1, 500, kyV3d(0, 0, 500),
         {"0", "0", "500"}, 4.8f, kyTERM_FASTENER, {}},
        {"fastener turned into a rivet", kyTERM_FASTENER, "", "5", 0, -1, 100, kyV3d(0, 0, 100),
         {"0", "0", "100"}, 5.0f, kyTERM_RIVET, {}},
        {"drill: the force goes to the chosen part row; forceN and the vector are the first part's, as a "
         "reopen gives them",
         kyTERM_DRILL, "250", "", -1, 1, 11, kyV3d(0, 0, 11), {"0", "0", "250"}, 4.8f, kyTERM_DRILL, {11, 250}},
        {"drill: the force at the first part row", kyTERM_DRILL, "250", "", -1, 0, 250, kyV3d(0, 0, 250),
         {"0", "0", "250"}, 4.8f, kyTERM_DRILL, {250, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EditScene s;
        ModalPrompts modal;
        std::unique_ptr<kyFixtureTerm> term;
        if (c.kind == kyTERM_DRILL) {
            auto d = drill("D1", {0, 1}, {11, 22});
            d->holeIndex = 0;
            d->diameter = 4.8f;
            d->forceN = 5;
            d->force = kyV3d(0, 0, 7);
            term = std::move(d);
        } else {
            term = fixture<kyFastenerTerm>("F1", 0, 100, 4.8f);
        }
        kyWinDialogFFEUpdate dialog(term.get());
        const int result = runModal(dialog, {[&](QWidget*) {
                                        // A part row shows its force: chosen before the force is typed.
                                        if (c.drillRow >= 0)
                                            dialog.m_comboPartToDrill->setCurrentIndex(c.drillRow);
                                        if (!c.force.isEmpty())
                                            type(dialog.m_forceNormal, c.force);
                                        if (!c.diameter.isEmpty())
                                            type(dialog.m_D, c.diameter);
                                        if (c.typeRow >= 0)
                                            dialog.m_comboType->setCurrentIndex(c.typeRow);
                                        clickButton(dialog.m_buttonOK);
                                    }});
        EXPECT_EQ(result, kyFixtureEditDialog::Apply);
        EXPECT_FLOAT_EQ(term->forceN, c.forceN);
        EXPECT_EQ(term->force, c.force3);
        EXPECT_EQ(dialog.m_forceX->text(), c.shown[0]);
        EXPECT_EQ(dialog.m_forceY->text(), c.shown[1]);
        EXPECT_EQ(dialog.m_forceZ->text(), c.shown[2]);
        EXPECT_FLOAT_EQ(term->diameter, c.diameterAfter);
        EXPECT_EQ(term->type, c.kindAfter);
        if (auto* d = dynamic_cast<kyDrillTerm*>(term.get())) {
            EXPECT_EQ(d->partForces, c.partForces);
        }
    }
}

// What the number fields of the edit dialogs take from the text typed: the
// C form and the form of the user's locale ("5,5" under a German locale).
// Any other text is taken as nothing: a box names the field and the text,
// the dialog stays open with the field in focus, and the term keeps every
// value (also those typed correctly beside it).
TEST(FixtureEditDialogs, TypedNumbersAreReadInEitherFormOrRefused)
{
    enum Field { FastenerD, FastenerForce, HoleD, ClampForce, ProbeX };
    struct Case {
        const char* locale;
        Field field;
        const char* text;
        bool taken;
        float value;
    };
    const Case cases[] = {
        {"C", FastenerD, "5.5", true, 5.5f},
        {"C", FastenerD, " 5.5 ", true, 5.5f},
        {"C", FastenerD, "5,5", false, 0},
        {"de_DE", FastenerD, "5,5", true, 5.5f},
        {"de_DE", FastenerD, "5.5", true, 5.5f},
        {"de_DE", FastenerD, "abc", false, 0},
        {"de_DE", FastenerD, "", false, 0},
        {"de_DE", FastenerForce, "-1,5e2", true, -150},
        {"de_DE", FastenerForce, "1.000,5", false, 0},
        {"C", FastenerForce, "nan", false, 0},
        {"C", FastenerForce, "1e39", false, 0},
        {"de_DE", HoleD, "6,5", true, 6.5f},
        {"de_DE", HoleD, "6;5", false, 0},
        {"de_DE", ClampForce, "2,5", true, 2.5f},
        {"C", ClampForce, "x", false, 0},
        {"de_DE", ProbeX, "1x", false, 0},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The texts that every number field of the program is tried with, in
    // every field of these dialogs: taken as the number they read as, or
    // refused ("1.000" is one in the C form and a thousand in German; 1e-50
    // would be 0 in a float).
    struct Typed {
        const char* text;
        bool inC, inGerman;
        float value;
    };
    const Typed typed[] = {
        {"0,05", false, true, 0.05f},  {"0.05", true, true, 0.05f},     {"1.000", true, false, 1.0f},
        {"1.000,5", false, false, 0},  {"2.5e-3", true, true, 0.0025f}, {"1e400", false, false, 0},
        {"1e-50", false, false, 0},    {"abc", false, false, 0},         {"", false, false, 0},
    };
    // (A probe's position follows its part, so its x is tried with the
    // texts above only.)
    for (Field f : {FastenerD, FastenerForce, HoleD, ClampForce})
        for (const Typed& t : typed) {
            all.push_back({"C", f, t.text, t.inC, t.value});
            all.push_back({"de_DE", f, t.text, t.inGerman, t.value});
        }
    const QLocale before;
    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.locale) + " field " + std::to_string(int(c.field)) + " \"" + c.text + "\"");
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EditScene s;
        unattendedPrompts().clearTranscript();
        const QString text = QString::fromLatin1(c.text);
        std::unique_ptr<kyThroughConnectionTerm> term;
        std::unique_ptr<kyFixtureEditDialog> dialog;
        QLineEdit* field = nullptr;
        std::function<float()> value;
        if (c.field == FastenerD || c.field == FastenerForce) {
            auto f = fixture<kyFastenerTerm>("F1", 0, 100, 4.8f);
            auto* d = new kyWinDialogFFEUpdate(f.get());
            // A valid number beside the refused one is not taken either.
            d->m_name->setText(QStringLiteral("renamed"));
            field = c.field == FastenerD ? d->m_D : d->m_forceNormal;
            auto* raw = f.get();
            value = [raw, c] { return c.field == FastenerD ? raw->diameter : raw->forceN; };
            term = std::move(f);
            dialog.reset(d);
        } else if (c.field == HoleD) {
            std::unique_ptr<kyHoleTerm> h(static_cast<kyHoleTerm*>(s.scene->holes.at(0)->clone()));
            auto* d = new kyWinDialogHoleUpdate(h.get());
            field = d->m_D;
            auto* raw = h.get();
            value = [raw] { return raw->size; };
            term = std::move(h);
            dialog.reset(d);
        } else if (c.field == ClampForce) {
            auto k = clamp("C1", {0, 1}, {kyV3d(0, 0, 1), kyV3d(0, 0, 1)});
            auto* d = new kyWinDialogClampUpdate(k.get());
            field = d->m_forceNormal;
            auto* raw = k.get();
            value = [raw] { return raw->forces.at(0).z; };
            term = std::move(k);
            dialog.reset(d);
        } else {
            auto p = std::make_unique<kyProbeTerm>();
            p->name = QStringLiteral("P1");
            p->partIndices = {0};
            p->startPositions = {kyV3d(10, 20, 0)};
            p->endPositions = {kyV3d(10, 20, 1)};
            auto* d = new kyWinDialogProbeUpdate(p.get());
            field = d->m_posX;
            auto* raw = p.get();
            value = [raw] { return raw->startPositions.at(0).x; };
            term = std::move(p);
            dialog.reset(d);
        }
        const float old = value();
        const QString oldName = term->name;
        dialog->show();
        field->setText(text);
        if (auto* ffe = dynamic_cast<kyWinDialogFFEUpdate*>(dialog.get()))
            ffe->onPressedOK();
        else if (auto* clampDialog = dynamic_cast<kyWinDialogClampUpdate*>(dialog.get()))
            clampDialog->onPressedOK();
        else if (auto* hole = dynamic_cast<kyWinDialogHoleUpdate*>(dialog.get()))
            hole->onPressedUpdate();
        else
            static_cast<kyWinDialogProbeUpdate*>(dialog.get())->onPressedUpdate();
        const QStringList said = unattendedPrompts().transcript();
        if (c.taken) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
            EXPECT_EQ(dialog->result(), kyFixtureEditDialog::Apply);
            // A clamp's force goes through its direction vector: a few
            // float steps off.
            EXPECT_NEAR(value(), c.value, 1e-5f * std::max(1.0f, std::fabs(c.value)));
            continue;
        }
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.at(0).startsWith(dialog->windowTitle() + QStringLiteral(": The field \"")))
            << said.at(0).toStdString();
        EXPECT_TRUE(said.at(0).contains(QStringLiteral(" was not changed: ")))
            << said.at(0).toStdString();
        // The forms a number takes here, the locale's among them.
        if (said.at(0).contains(QStringLiteral(" is no number")))
            EXPECT_TRUE(said.at(0).contains(QString::fromLatin1(c.locale) == "de_DE" ? QStringLiteral("1.5 or 1,5")
                                                                                      : QStringLiteral("such as 1.5)")))
                << said.at(0).toStdString();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_EQ(field->selectedText(), field->text());
        EXPECT_FLOAT_EQ(value(), old);
        EXPECT_EQ(term->name, oldName);
        if (QString::fromLatin1(c.locale) == "de_DE" && c.field == FastenerD && text == "abc")
            pictureRefusal(*dialog, said.at(0));
    }
    QLocale::setDefault(before);
}

// A field left as the dialog showed it reads as the value shown under
// every locale, so a change of one coordinate leaves the others as they
// were; the dialog shows it in the user's locale's form.
TEST(FixtureEditDialogs, ShownFieldsReadBackUnderEveryLocale)
{
    const QLocale before;
    for (const char* locale : {"C", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const float v : {12.345f, 1.0f, 1.5f, -123.456f, 0.175f, 1234.5f, 0.1f, 3.4e-7f, 16777217.0f}) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(v));
            EXPECT_EQ(fieldValue(fieldText(v)), v);
        }
    }
    // Shown in the user's locale's form, as every other number on screen.
    struct Case {
        const char* locale;
        float value;
        const char* shown;
    };
    const Case cases[] = {{"C", 12.345f, "12.345"}, {"de_DE", 12.345f, "12,345"}, {"de_DE", 1234.5f, "1234,5"},
                          {"de_DE", 0.1f, "0,1"},   {"de_DE", 4.8f, "4,8"}};
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(fieldText(c.value), QString::fromLatin1(c.shown)) << c.locale;
    }
    QLocale::setDefault(before);
}

TEST(FastenerEditDialog, SingleUpdateWritesTheCheckedLabelBitsAndThePositionRow)
{
    EditScene s;
    auto term = fixture<kyFastenerTerm>("F1", 1, 0, 6.35f);
    term->partIndices = {1, 2};
    term->startPositions = {kyV3d(30, 40, 1), kyV3d(30, 40, 2)};
    kyWinDialogFFEUpdate dialog(term.get());
    EXPECT_EQ(dialog.m_posZ->text(), "1");
    dialog.m_comboPartPos->setCurrentIndex(1);
    EXPECT_EQ(dialog.m_posZ->text(), "2");
    EXPECT_EQ(term->drawPartSlot, 1);
    dialog.m_checkPos->setChecked(true);
    dialog.m_checkForce3D->setChecked(true);
    dialog.m_checkResult->setChecked(true);
    dialog.onPressedUpdate();
    EXPECT_EQ(term->fieldMask, 0x10u | 0x400u | 0x800u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

TEST(FastenerEditDialog, RemoveEndsWithOne)
{
    EditScene s;
    ModalPrompts modal;
    auto term = fixture<kyRivetTerm>("R1", 0, 0, 4.0f);
    kyWinDialogFFEUpdate dialog(term.get());
    EXPECT_EQ(dialog.m_comboType->currentIndex(), 0);
    EXPECT_EQ(runModal(dialog, {[&](QWidget*) { clickButton(dialog.m_buttonRemove); }}), kyFixtureEditDialog::Remove);
}

// Cancel ends the dialog with 0 after an Update (single mode: the caller
// drops its copy) and sets back the label switches: those an Update showed
// on the installed item (single mode; also when the window is closed
// instead), and those that acted on the installed terms at once (group
// mode). OK keeps what the last Update showed.
TEST(FastenerEditDialog, CancelEndsWithZeroAndSetsTheSwitchesBack)
{
    EditScene s;
    ModalPrompts modal;
    auto single = fixture<kyFastenerTerm>("F1", 0, 500, 4.8f, 0x48);
    std::unique_ptr<kyThroughConnectionTerm> copy(single->clone());
    kyWinDialogFFEUpdate one(copy.get());
    one.setShownItem(single.get());
    EXPECT_EQ(one.m_buttonCancel->text(), "Cancel");
    EXPECT_TRUE(one.m_buttonCancel->toolTip().contains("label switches go back")) << one.m_buttonCancel->toolTip().toStdString();
    EXPECT_EQ(runModal(one, {[&](QWidget*) {
                  one.m_name->setText("Renamed");
                  clickButton(one.m_checkName);
                  EXPECT_EQ(single->fieldMask, 0x48u) << "a switch waits for Update";
                  clickButton(one.m_buttonUpdate);
                  EXPECT_TRUE(one.isVisible());
                  EXPECT_EQ(single->fieldMask, 0x08u) << "Update shows the switch";
                  EXPECT_EQ(single->name, "F1") << "a value waits for OK";
                  clickButton(one.m_buttonCancel);
              }}),
              kyFixtureEditDialog::Closed);
    EXPECT_EQ(single->fieldMask, 0x48u);
    // Closed by its window after an Update, and OK after one.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "closed");
        std::unique_ptr<kyThroughConnectionTerm> again(single->clone());
        kyWinDialogFFEUpdate dialog(again.get());
        dialog.setShownItem(single.get());
        EXPECT_EQ(runModal(dialog, {[&](QWidget*) {
                      clickButton(dialog.m_checkResult);
                      clickButton(dialog.m_buttonUpdate);
                      EXPECT_EQ(single->fieldMask, 0x848u);
                      if (ok)
                          clickButton(dialog.m_buttonOK);
                      else
                          dialog.close();
                  }}),
                  ok ? kyFixtureEditDialog::Apply : kyFixtureEditDialog::Closed);
        EXPECT_EQ(single->fieldMask, ok ? 0x848u : 0x48u);
        single->fieldMask = 0x48;
    }

    auto a = fixture<kyFastenerTerm>("A", 0, 1, 4.8f, 0x08);
    auto b = fixture<kyFastenerTerm>("B", 1, 1, 4.8f, 0x00);
    kyWinDialogFFEUpdate group(QVector<kyThroughConnectionTerm*>{a.get(), b.get()});
    EXPECT_EQ(runModal(group, {[&](QWidget*) {
                  clickButton(group.m_checkResult);
                  clickButton(group.m_checkForceNormal);
                  EXPECT_EQ(a->fieldMask, 0x808u);
                  clickButton(group.m_buttonUpdate);
                  clickButton(group.m_buttonCancel);
              }}),
              kyFixtureEditDialog::Closed);
    EXPECT_EQ(a->fieldMask, 0x08u);
    EXPECT_EQ(b->fieldMask, 0x00u);
}

// ---- fastening dialog, group mode ----

TEST(FastenerEditDialog, GroupMaskAndTemplateTable)
{
    struct Case {
        const char* label;
        std::vector<std::pair<int, float>> terms; // kind, force
        QString shownForce;
        int shownTypeRow;
        QString force;   // typed, empty: untouched
        int typeRow;     // chosen, -1 untouched
        int mask;
        float templateForce;
        int templateKind;
    };
    // Only a value typed (or a kind chosen) sets its bit: OK on untouched
    // fields applies nothing.
    const Case cases[] = {
        {"forces differ, untouched", {{1, 500}, {1, 600}}, "???", 1, "", -1, 0, 0, kyTERM_DRILL},
        {"forces differ, 550 typed", {{1, 500}, {1, 600}}, "???", 1, "550", -1, 0x200, 550, kyTERM_DRILL},
        {"rivet and fastener: the first kind chosen", {{0, 500}, {1, 500}}, "500", -1, "", 0, 0, 0, kyTERM_DRILL},
        {"rivet and fastener: another kind chosen", {{0, 500}, {1, 500}}, "500", -1, "", 1, 0x4, 0,
         kyTERM_FASTENER},
        {"rivet and fastener: 450 typed", {{0, 500}, {1, 500}}, "500", -1, "450", -1, 0x200, 450, kyTERM_DRILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EditScene s;
        ModalPrompts modal;
        std::vector<std::unique_ptr<kyFixtureTerm>> owned;
        QVector<kyThroughConnectionTerm*> group;
        for (const auto& t : c.terms) {
            if (t.first == kyTERM_RIVET)
                owned.push_back(fixture<kyRivetTerm>(QStringLiteral("T%1").arg(owned.size()), 0, t.second, 4.8f));
            else
                owned.push_back(fixture<kyFastenerTerm>(QStringLiteral("T%1").arg(owned.size()), 0, t.second, 4.8f));
            group.append(owned.back().get());
        }
        kyWinDialogFFEUpdate dialog(group);
        EXPECT_EQ(dialog.m_name->text(), "T0, T1");
        EXPECT_FALSE(dialog.m_name->isEnabled());
        EXPECT_EQ(dialog.m_forceNormal->text(), c.shownForce);
        EXPECT_EQ(dialog.m_comboType->currentIndex(), c.shownTypeRow);
        const int result = runModal(dialog, {[&](QWidget*) {
                                        if (!c.force.isEmpty())
                                            type(dialog.m_forceNormal, c.force);
                                        if (c.typeRow >= 0)
                                            dialog.m_comboType->setCurrentIndex(c.typeRow);
                                        clickButton(dialog.m_buttonOK);
                                    }});
        EXPECT_EQ(result, kyFixtureEditDialog::Apply);
        EXPECT_EQ(dialog.fieldMaskChanged, c.mask);
        if (c.mask & 0x200) {
            EXPECT_FLOAT_EQ(dialog.termModified->forceN, c.templateForce);
        }
        EXPECT_EQ(dialog.termModified->type, c.templateKind);
        // The values reach the installed terms only through the caller.
        EXPECT_FLOAT_EQ(owned[0]->forceN, c.terms[0].second);
    }
}

TEST(FastenerEditDialog, GroupDrillRowsAndTheirForces)
{
    EditScene s;
    // Parts 0 Skin, 1 Frame, 2 Strap: drills through (Skin, Frame) and
    // (Frame, Strap); at Frame they agree (case 1) or differ (case 2).
    for (float secondAtFrame : {20.0f, 25.0f}) {
        SCOPED_TRACE(secondAtFrame);
        auto a = drill("DA", {0, 1}, {10, 20});
        auto b = drill("DB", {1, 2}, {secondAtFrame, 30});
        kyWinDialogFFEUpdate dialog(QVector<kyThroughConnectionTerm*>{a.get(), b.get()});
        ASSERT_EQ(dialog.m_comboPartToDrill->count(), 3);
        EXPECT_EQ(dialog.m_comboPartToDrill->itemText(0), "Skin");
        EXPECT_EQ(dialog.m_comboPartToDrill->itemText(1), "Frame");
        EXPECT_EQ(dialog.m_comboPartToDrill->itemText(2), "Strap");
        EXPECT_EQ(dialog.m_comboPartToDrill->currentIndex(), -1);
        // Without a part a force typed would change nothing: the field is
        // empty and off, and the template lists no part.
        EXPECT_EQ(dialog.m_forceNormal->text(), "");
        EXPECT_FALSE(dialog.m_forceNormal->isEnabled());
        EXPECT_TRUE(dialog.termModified->partIndices.isEmpty());

        dialog.m_comboPartToDrill->setCurrentIndex(1);
        EXPECT_TRUE(dialog.m_forceNormal->isEnabled());
        EXPECT_EQ(dialog.m_forceNormal->text(), secondAtFrame == 20.0f ? "20" : "???");
        dialog.m_comboPartToDrill->setCurrentIndex(2);
        EXPECT_EQ(dialog.m_forceNormal->text(), "30");

        // A typed force goes to the template for the chosen part alone.
        type(dialog.m_forceNormal, "44");
        dialog.onPressedUpdate();
        EXPECT_EQ(dialog.fieldMaskChanged & 0x200, 0x200);
        EXPECT_EQ(dialog.termModified->partIndex, 2);
        EXPECT_EQ(dialog.termModified->partIndices, (QVector<int>{2}));
        EXPECT_EQ(dialog.termModified->partForces, (QVector<float>{44}));
        // Another row shows the drills' own force there; the typed row the
        // value typed; a second value typed joins the first.
        dialog.m_comboPartToDrill->setCurrentIndex(0);
        EXPECT_EQ(dialog.m_forceNormal->text(), "10");
        dialog.m_comboPartToDrill->setCurrentIndex(2);
        EXPECT_EQ(dialog.m_forceNormal->text(), "44");
        dialog.m_comboPartToDrill->setCurrentIndex(1);
        type(dialog.m_forceNormal, "5");
        dialog.onPressedUpdate();
        EXPECT_EQ(dialog.termModified->partIndices, (QVector<int>{2, 1}));
        EXPECT_EQ(dialog.termModified->partForces, (QVector<float>{44, 5}));
        EXPECT_EQ(dialog.m_forceNormal->text(), "5");
        // An Update with nothing new typed keeps what the earlier ones took.
        dialog.m_comboPartToDrill->setCurrentIndex(0);
        dialog.onPressedUpdate();
        EXPECT_EQ(dialog.fieldMaskChanged & 0x200, 0x200);
        EXPECT_EQ(dialog.termModified->partIndices, (QVector<int>{2, 1}));
        // The drills themselves are not touched by the dialog.
        EXPECT_EQ(a->partForces, (QVector<float>{10, 20}));
    }
}

TEST(FastenerEditDialog, GroupOfFastenersAndDrillsShowsWhatATypedForceChanges)
{
    EditScene s;
    // A rivet and a fastener of force 30 and a drill through (Skin, Frame):
    // without a part the field stands for the rivet's and the fastener's
    // force; with a part also for the drill's force there.
    auto r = fixture<kyRivetTerm>("R", 0, 30, 4.8f);
    auto f = fixture<kyFastenerTerm>("F", 1, 30, 4.8f);
    auto d = drill("D", {0, 1}, {30, 7});
    kyWinDialogFFEUpdate dialog(QVector<kyThroughConnectionTerm*>{r.get(), f.get(), d.get()});
    EXPECT_EQ(dialog.m_forceNormal->text(), "30");
    dialog.m_comboPartToDrill->setCurrentIndex(0);
    EXPECT_EQ(dialog.m_forceNormal->text(), "30");
    dialog.m_comboPartToDrill->setCurrentIndex(1);
    EXPECT_EQ(dialog.m_forceNormal->text(), "???");
    type(dialog.m_forceNormal, "12");
    dialog.onPressedUpdate();
    EXPECT_EQ(dialog.fieldMaskChanged, 0x200);
    EXPECT_FLOAT_EQ(dialog.termModified->forceN, 12);
    EXPECT_EQ(dialog.termModified->partIndices, (QVector<int>{1}));
    EXPECT_EQ(dialog.termModified->partForces, (QVector<float>{12}));
    // At Skin the drill keeps 30 while the rivet and the fastener take 12.
    dialog.m_comboPartToDrill->setCurrentIndex(0);
    EXPECT_EQ(dialog.m_forceNormal->text(), "???");
}

TEST(FastenerEditDialog, GroupSwitchesChangeTheInstalledTermsAtOnce)
{
    EditScene s;
    ModalPrompts modal;
    auto a = fixture<kyFastenerTerm>("A", 0, 1, 4.8f, 0x08);
    auto b = fixture<kyFastenerTerm>("B", 1, 1, 4.8f, 0x00);
    kyWinDialogFFEUpdate dialog(QVector<kyThroughConnectionTerm*>{a.get(), b.get()});
    // The 8 bit differs: the box starts unchecked.
    EXPECT_FALSE(dialog.m_checkForceNormal->isChecked());
    const int result = runModal(dialog, {[&](QWidget*) {
                                    clickButton(dialog.m_checkResult);
                                    clickButton(dialog.m_checkForceNormal);
                                    dialog.reject();
                                }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(a->fieldMask, 0x808u);
    EXPECT_EQ(b->fieldMask, 0x808u);
}

// ---- clamp dialog ----

TEST(ClampEditDialog, SingleForceAlongTheNormalOrAsAVector)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD);
        EditScene s;
        s.scene->solveSettings.solve3d = threeD;
        auto c = clamp("C1", {0, 1}, {kyV3d(0, 0, 3), kyV3d(0, 0, -3)});
        kyWinDialogClampUpdate dialog(c.get());
        EXPECT_EQ(dialog.windowTitle(), "Edit Clamp");
        EXPECT_EQ(dialog.m_forceNormal->text(), "3");
        EXPECT_EQ(dialog.m_forceNormal->isEnabled(), !threeD);
        EXPECT_EQ(dialog.m_force_X->isEnabled(), threeD);
        dialog.m_comboForce->setCurrentIndex(1);
        EXPECT_EQ(dialog.m_forceNormal->text(), "-3");
        if (threeD) {
            type(dialog.m_force_X, "3");
            type(dialog.m_force_Y, "0");
            type(dialog.m_force_Z, "4");
        } else {
            type(dialog.m_forceNormal, "12.5");
        }
        dialog.onPressedUpdate();
        EXPECT_EQ(c->appliedPartIndex, 1);
        if (threeD) {
            EXPECT_EQ(c->forces.at(1), kyV3d(3, 0, 4));
            EXPECT_EQ(dialog.m_forceNormal->text(), "5");
        } else {
            EXPECT_EQ(c->forces.at(1), kyV3d(0, 0, 12.5f));
            EXPECT_EQ(dialog.m_force_Z->text(), "12.5");
        }
        EXPECT_EQ(c->forces.at(0), kyV3d(0, 0, 3));
    }
}

TEST(ClampEditDialog, GroupShowsTheCommonNormalForceAndAppliesTheTypedOne)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    EditScene s;
    ModalPrompts modal;
    // C1 through (Skin, Frame), C2 through (Frame, Strap) upside down: the
    // force along each clamp's own normal is what the field shows.
    auto a = clamp("C1", {0, 1}, {kyV3d(1, 2, 12.5f), kyV3d(0, 0, 1)});
    auto b = clamp("C2", {1, 2}, {kyV3d(3, 4, -1), kyV3d(-1, 0, -2)}, kyV3d(0, 0, -1));
    a->appliedPartIndex = 1;
    b->appliedPartIndex = 1;
    kyWinDialogClampUpdate dialog(QVector<kyThroughConnectionTerm*>{a.get(), b.get()});
    EXPECT_EQ(dialog.m_comboForce->count(), 3);
    EXPECT_EQ(dialog.m_comboForce->currentIndex(), 1);
    // At Frame both press with 1.
    EXPECT_EQ(dialog.m_forceNormal->text(), "1");
    EXPECT_FALSE(dialog.m_name->isEnabled());
    const int result = runModal(dialog, {[&](QWidget*) {
                                    dialog.m_comboForce->setCurrentIndex(2);
                                    EXPECT_EQ(dialog.m_forceNormal->text(), "2");
                                    type(dialog.m_forceNormal, "7");
                                    clickButton(dialog.m_buttonOK);
                                }});
    EXPECT_EQ(result, kyFixtureEditDialog::Apply);
    // The force bit with the bit that sets it along each clamp's normal.
    EXPECT_EQ(dialog.getFieldMaskChanged(), 0x1200);
    EXPECT_EQ(dialog.getTermModified()->appliedPartIndex, 2);
    EXPECT_EQ(dialog.getTermModified()->partIndices, (QVector<int>{2}));
    EXPECT_EQ(dialog.getTermModified()->normal, kyV3d(0, 0, 1));
    EXPECT_EQ(dialog.getTermModified()->forces, (QVector<kyV3d>{kyV3d(0, 0, 7)}));
    EXPECT_EQ(b->forces.at(1), kyV3d(-1, 0, -2));

    // Forces that differ at the part show "???": OK with it leaves the mask
    // empty. Clamps of different rows have no row: the field is off.
    auto c = clamp("C3", {0, 1}, {kyV3d(0, 0, 4), kyV3d()});
    kyWinDialogClampUpdate differing(QVector<kyThroughConnectionTerm*>{a.get(), c.get()});
    EXPECT_EQ(differing.m_comboForce->currentIndex(), -1);
    EXPECT_EQ(differing.m_forceNormal->text(), "");
    EXPECT_FALSE(differing.m_forceNormal->isEnabled());
    differing.onPressedUpdate();
    EXPECT_EQ(differing.fieldMaskChanged, 0);
    differing.m_comboForce->setCurrentIndex(0);
    EXPECT_EQ(differing.m_forceNormal->text(), "???");
    differing.onPressedUpdate();
    EXPECT_EQ(differing.fieldMaskChanged, 0);
    // Two clamps pressing with 12.5 at Skin show 12.5 there.
    auto e = clamp("C4", {0, 1}, {kyV3d(-3, 0, 12.5f), kyV3d()});
    kyWinDialogClampUpdate same(QVector<kyThroughConnectionTerm*>{a.get(), e.get()});
    same.m_comboForce->setCurrentIndex(0);
    EXPECT_EQ(same.m_forceNormal->text(), "12.5");
    // A tilted first clamp: the template keeps the value as typed, along
    // its own normal, the z axis.
    auto g = clamp("C5", {0, 1}, {kyV3d(6, 0, 8), kyV3d()}, kyV3d(0.6f, 0, 0.8f));
    kyWinDialogClampUpdate tilted(QVector<kyThroughConnectionTerm*>{g.get(), a.get()});
    tilted.m_comboForce->setCurrentIndex(0);
    EXPECT_EQ(tilted.m_forceNormal->text(), "???");
    type(tilted.m_forceNormal, "300.1");
    tilted.onPressedUpdate();
    EXPECT_EQ(tilted.termModified->normal, kyV3d(0, 0, 1));
    EXPECT_EQ(tilted.termModified->forces, (QVector<kyV3d>{kyV3d(0, 0, 300.1f)}));
}

// ---- hole dialog ----

TEST(HoleEditDialog, SingleUpdateTable)
{
    // The hole H1 (size 4.8, start points (10, 20, part)) in a scene without
    // calculation nets: a typed position lies over no net and is refused in
    // a box, the dialog open and nothing taken.
    struct Case {
        const char* label;
        QString name;
        QString diameter;
        int partRow;
        QString x;
        int mask;
        float size;
    };
    const Case cases[] = {
        {"nothing changed", "", "", -1, "", 0, 4.8f},
        {"another part shown, nothing changed", "", "", 1, "", 0, 4.8f},
        {"renamed", "H9", "", -1, "", 0x40, 4.8f},
        {"new diameter", "", "5", -1, "", 0x2, 5.0f},
        {"same diameter written otherwise", "", "4.80", -1, "", 0, 4.8f},
        {"a position over no net is refused", "", "5", -1, "99", -1, 4.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EditScene s;
        ModalPrompts modal;
        std::unique_ptr<kyThroughConnectionTerm> copy(s.scene->holes.at(0)->clone());
        auto* hole = static_cast<kyHoleTerm*>(copy.get());
        kyWinDialogHoleUpdate dialog(copy.get());
        EXPECT_FALSE(dialog.m_buttonClear->isEnabled());
        const int result = runModal(dialog, {[&](QWidget*) {
                                        if (!c.name.isEmpty())
                                            type(dialog.m_name, c.name);
                                        if (!c.diameter.isEmpty())
                                            type(dialog.m_D, c.diameter);
                                        if (c.partRow >= 0)
                                            dialog.m_comboPartPos->setCurrentIndex(c.partRow);
                                        if (!c.x.isEmpty())
                                            type(dialog.m_posX, c.x);
                                        clickButton(dialog.m_buttonUpdate);
                                    }});
        if (c.mask < 0) {
            // Still open when the test closed it.
            EXPECT_EQ(result, -99);
            EXPECT_EQ(dialog.fieldMaskChanged, 0);
            EXPECT_EQ(dialog.m_posX->text(), c.x);
        } else {
            EXPECT_EQ(result, kyFixtureEditDialog::Apply);
            EXPECT_EQ(dialog.fieldMaskChanged, c.mask);
        }
        EXPECT_FLOAT_EQ(hole->size, c.size);
        EXPECT_EQ(hole->startPositions.at(0), kyV3d(10, 20, 0));
    }
}

TEST(HoleEditDialog, DirectionInModelOrderAndClearWithAFixture)
{
    EditScene s;
    ModalPrompts modal;
    kyHoleTerm* hole = s.scene->holes.at(0);
    hole->normal = kyV3d(1, 2, 3); // stored y, z, x
    auto f = fixture<kyFastenerTerm>("F", 0, 1, 4.8f);
    hole->installedFixture = f.get();
    std::unique_ptr<kyThroughConnectionTerm> copy(hole->clone());
    static_cast<kyHoleTerm*>(copy.get())->installedFixture = f.get();
    kyWinDialogHoleUpdate dialog(copy.get());
    EXPECT_EQ(dialog.m_dirX->text(), "3");
    EXPECT_EQ(dialog.m_dirY->text(), "1");
    EXPECT_EQ(dialog.m_dirZ->text(), "2");
    EXPECT_TRUE(dialog.m_buttonClear->isEnabled());
    EXPECT_EQ(runModal(dialog, {[&](QWidget*) { clickButton(dialog.m_buttonClear); }}), kyFixtureEditDialog::ClearHoles);
    hole->installedFixture = nullptr;
}

TEST(HoleEditDialog, WithoutAProjectUpdateKeepsTheDialogOpen)
{
    auto scene = makeDialogScene();
    kyHoleTerm* hole = addDialogHole(*scene, {0, 1}, 1, 2, 4.8f, "H");
    std::unique_ptr<kyThroughConnectionTerm> copy(hole->clone());
    kyWinDialogHoleUpdate dialog(copy.get());
    dialog.show();
    type(dialog.m_name, "Renamed");
    dialog.onPressedUpdate();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(copy->name, "Renamed");
    EXPECT_EQ(dialog.fieldMaskChanged, 0x40);
}

TEST(HoleEditDialog, GroupDiameterTable)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    struct Case {
        const char* label;
        float second;
        QString typed;
        int mask;
        float templateSize;
    };
    const Case cases[] = {
        {"sizes differ, untouched", 6.35f, "", 0, 0.1f},
        {"sizes differ, 5 typed", 6.35f, "5", 0x2, 5.0f},
        {"same size, untouched", 4.8f, "", 0, 0.1f},
        {"same size, another typed", 4.8f, "6", 0x2, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EditScene s;
        ModalPrompts modal;
        s.scene->holes.at(1)->size = c.second;
        kyWinDialogHoleUpdate dialog(QVector<kyThroughConnectionTerm*>{s.scene->holes.at(0), s.scene->holes.at(1)});
        EXPECT_EQ(dialog.m_D->text(), c.second == 4.8f ? "4.8" : "???");
        EXPECT_FALSE(dialog.m_buttonClear->isEnabled());
        const int result = runModal(dialog, {[&](QWidget*) {
                                        if (!c.typed.isEmpty())
                                            type(dialog.m_D, c.typed);
                                        clickButton(dialog.m_buttonUpdate);
                                    }});
        EXPECT_EQ(result, kyFixtureEditDialog::Apply);
        EXPECT_EQ(dialog.fieldMaskChanged, c.mask);
        EXPECT_FLOAT_EQ(dialog.termModified->size, c.templateSize);
    }
}

// ---- probe dialog ----

TEST(ProbeEditDialog, SingleRenamesAndGroupCanOnlyBeRemoved)
{
    EditScene s;
    ModalPrompts modal;
    kyProbeTerm probe;
    probe.name = "P1";
    probe.partIndices = {0};
    probe.startPositions = {kyV3d(1, 2, 3)};
    probe.endPositions = {kyV3d(1, 2, 3)};
    kyWinDialogProbeUpdate single(&probe);
    EXPECT_EQ(single.m_posY->text(), "2");
    EXPECT_EQ(runModal(single, {[&](QWidget*) {
                  type(single.m_name, "P7");
                  clickButton(single.m_buttonUpdate);
              }}),
              kyFixtureEditDialog::Apply);
    EXPECT_EQ(probe.name, "P7");
    EXPECT_EQ(probe.startPositions.at(0), kyV3d(1, 2, 3));

    kyProbeTerm other;
    kyWinDialogProbeUpdate group(QVector<kyThroughConnectionTerm*>{&probe, &other});
    EXPECT_FALSE(group.m_buttonUpdate->isEnabled());
    EXPECT_EQ(runModal(group, {[&](QWidget*) { clickButton(group.m_buttonUpdate); }}), -99);
    EXPECT_EQ(runModal(group, {[&](QWidget*) { clickButton(group.m_buttonRemove); }}), kyFixtureEditDialog::Remove);
    EXPECT_EQ(group.fieldMaskChanged, 0);
}

// ---- moves over the calculation nets ----

TEST(HoleEditDialog, MovesOverTheNetsInTheStoredAxisOrder)
{
    auto scene = openGeneratedProject("hole-move", {});
    ASSERT_TRUE(scene);
    ASSERT_GE(scene->holes.size(), 2);
    CurrentScene current(scene.get());
    const kyHoleTerm* target = scene->holes.at(1);
    // A new place: another hole's start point (over the net), and one far
    // outside every net, which is refused (the dialog stays open).
    struct Case {
        const char* label;
        kyV3d to;
        bool moved;
    };
    const kyV3d start = scene->holes.at(0)->startPositions.at(0);
    const Case cases[] = {
        {"onto the net", target->startPositions.at(0), true},
        {"off every net", start + kyV3d(1.0e4f, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModalPrompts modal;
        std::unique_ptr<kyThroughConnectionTerm> copy(scene->holes.at(0)->clone());
        auto* hole = static_cast<kyHoleTerm*>(copy.get());
        const QVector<kyV3d> starts = hole->startPositions, ends = hole->endPositions;
        const QVector<kyMatrix4x4> transforms = hole->partTransforms;
        kyWinDialogHoleUpdate dialog(copy.get());
        const int result = runModal(dialog, {[&](QWidget*) {
                                        dialog.m_comboPartPos->setCurrentIndex(0);
                                        type(dialog.m_posX, fieldText(c.to.x));
                                        type(dialog.m_posY, fieldText(c.to.y));
                                        type(dialog.m_posZ, fieldText(c.to.z));
                                        clickButton(dialog.m_buttonUpdate);
                                    }});
        EXPECT_EQ(result, c.moved ? int(kyFixtureEditDialog::Apply) : -99);
        EXPECT_EQ(dialog.fieldMaskChanged, c.moved ? 0x10 : 0);
        const kyV3d d = c.moved ? kyV3d(fieldValue(fieldText(c.to.x)), fieldValue(fieldText(c.to.y)),
                                        fieldValue(fieldText(c.to.z))) - starts.at(0)
                                : kyV3d(0, 0, 0);
        for (int k = 0; k < starts.size(); ++k) {
            EXPECT_EQ(hole->startPositions.at(k), starts.at(k) + d);
            EXPECT_EQ(hole->endPositions.at(k), ends.at(k) + d);
            // Translation elements 12, 13, 14 take the model y, z, x.
            EXPECT_FLOAT_EQ(hole->partTransforms.at(k).m[12], transforms.at(k).m[12] + d.y);
            EXPECT_FLOAT_EQ(hole->partTransforms.at(k).m[13], transforms.at(k).m[13] + d.z);
            EXPECT_FLOAT_EQ(hole->partTransforms.at(k).m[14], transforms.at(k).m[14] + d.x);
        }
    }
}

TEST(ClampEditDialog, SingleMoveOverTheNetsMovesEveryPart)
{
    auto scene = openGeneratedProject("clamp-move", {});
    ASSERT_TRUE(scene);
    CurrentScene current(scene.get());
    const kyHoleTerm* a = scene->holes.at(0);
    const kyHoleTerm* b = scene->holes.at(1);
    auto c = clamp("C1", a->partIndices, QVector<kyV3d>(a->partIndices.size(), kyV3d(0, 0, 1)));
    c->startPositions = a->startPositions;
    c->endPositions = a->endPositions;
    kyWinDialogClampUpdate dialog(c.get());
    const kyV3d to = b->startPositions.at(0);
    type(dialog.m_posX, fieldText(to.x));
    type(dialog.m_posY, fieldText(to.y));
    type(dialog.m_posZ, fieldText(to.z));
    dialog.onPressedUpdate();
    for (int k = 0; k < c->startPositions.size(); ++k)
        EXPECT_EQ(c->startPositions.at(k) - a->startPositions.at(k),
                  c->startPositions.at(0) - a->startPositions.at(0));
    EXPECT_NEAR(c->startPositions.at(0).x, b->startPositions.at(0).x, 1e-3);
    EXPECT_NEAR(c->startPositions.at(0).y, b->startPositions.at(0).y, 1e-3);
}
