// The number spin boxes beyond what the table of every field shows: a step
// of the arrows from a refused text, a refused Return that does not press
// the dialog's default button, leaving the field, and the shown value read
// back under a German locale.

#include "common/kyPromptService.h"
#include "workspace/kyIntegerSpinBox.h"
#include "workspace/kyNumberSpinBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Form {
    QDialog dialog;
    kyNumberSpinBox* number = nullptr;
    kyIntegerSpinBox* whole = nullptr;
    bool accepted = false;
    Form()
    {
        dialog.setWindowTitle(QStringLiteral("Form"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(QStringLiteral("Depth:"), &dialog);
        number = new kyNumberSpinBox(&dialog);
        number->setDecimals(3);
        number->setRange(0.0, 10.0);
        number->setValue(0.05);
        label->setBuddy(number);
        whole = new kyIntegerSpinBox(&dialog);
        whole->setRange(0, 100);
        whole->setValue(7);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
        layout->addWidget(label);
        layout->addWidget(number);
        layout->addWidget(whole);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, [this] { accepted = true; });
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        unattendedPrompts().clearTranscript();
    }
};

void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

TEST(NumberSpinBox, RefusedTextsAreSaidAtReturnAtTheArrowsAndWhenLeft)
{
    // In the C locale, whatever the run's.
    struct CLocale {
        CLocale() { QLocale::setDefault(QLocale::c()); }
        ~CLocale() { QLocale::setDefault(before); }
        QLocale before;
    } c;
    Form f;
    f.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.dialog));
    // Return: refused, said once, not passed on to the default button.
    typeInto(f.number, QStringLiteral("abc"));
    QTest::keyClick(f.number, Qt::Key_Return);
    EXPECT_FALSE(f.accepted);
    EXPECT_EQ(f.number->value(), 0.05);
    EXPECT_EQ(f.number->text(), QStringLiteral("0.050"));
    EXPECT_EQ(unattendedPrompts().transcript(),
              QStringList{QStringLiteral("Form: Depth: \"abc\" is no number (type one such as 1.5). The field keeps "
                                         "0.050.")});
    // A valid Return goes on to the default button.
    typeInto(f.number, QStringLiteral("2.5e-1"));
    QTest::keyClick(f.number, Qt::Key_Return);
    EXPECT_TRUE(f.accepted);
    EXPECT_EQ(f.number->value(), 0.25);
    EXPECT_TRUE(f.number->lastRefusal().isEmpty());

    // The arrows: a text that is no value is refused, not stepped from.
    unattendedPrompts().clearTranscript();
    typeInto(f.whole, QStringLiteral("1,5"));
    QTest::keyClick(f.whole, Qt::Key_Up);
    EXPECT_EQ(f.whole->value(), 7);
    EXPECT_EQ(unattendedPrompts().transcript().size(), 1);
    QTest::keyClick(f.whole, Qt::Key_Up);
    EXPECT_EQ(f.whole->value(), 8) << "from a value the arrows step";

    // Leaving the field: "5e3" lies outside 0 to 10.
    unattendedPrompts().clearTranscript();
    f.dialog.activateWindow();
    f.number->setFocus();
    typeInto(f.number, QStringLiteral("5e3"));
    f.whole->setFocus();
    EXPECT_EQ(f.number->value(), 0.25);
    ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
    EXPECT_TRUE(unattendedPrompts().transcript().first().contains(
        QStringLiteral("\"5e3\" lies outside this field's range, 0.000 to 10.000")));
}

TEST(NumberSpinBox, TheShownValueReadsBackUnderGerman)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    {
        Form f;
        f.number->setValue(1.0);
        EXPECT_EQ(f.number->text(), QStringLiteral("1,000")) << "not \"1.000\", which German reads as a thousand";
        QTest::keyClick(f.number, Qt::Key_Return);
        EXPECT_EQ(f.number->value(), 1.0);
        EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());
        typeInto(f.number, QStringLiteral("1.000"));
        QTest::keyClick(f.number, Qt::Key_Return);
        EXPECT_EQ(f.number->value(), 1.0);
        EXPECT_EQ(unattendedPrompts().transcript().size(), 1);
        typeInto(f.number, QStringLiteral("0.5"));
        QTest::keyClick(f.number, Qt::Key_Return);
        EXPECT_EQ(f.number->value(), 0.5) << "the C form, which German does not read otherwise";
    }
    QLocale::setDefault(before);
}
