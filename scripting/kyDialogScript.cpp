#include "kyDialogScript.h"

#include "kyScriptManagerBase.h"

#include "common/kyInputFile.h"
#include "common/kyPromptService.h"

#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextCodec>

namespace {

QIcon rowIcon(bool current)
{
    const QPixmap pixmap(current ? QStringLiteral(":ico_current.png") : QStringLiteral(":ico_empty.png"));
    return QIcon(pixmap.isNull() ? pixmap : pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A script's text: UTF-8 when its bytes are valid UTF-8, else Latin-1.
QString scriptText(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 ? text : QString::fromLatin1(bytes);
}

} // namespace

kyDialogScript::kyDialogScript(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    for (QPushButton* b : {m_buttonRestart, m_buttonGo, m_buttonStep, m_buttonContinue, m_buttonRun})
        b->setEnabled(false);
    m_lineStatus->setText(QStringLiteral("Press Open button"));
    connect(m_buttonOpen, &QPushButton::pressed, this, &kyDialogScript::onButtonOpen);
    connect(m_buttonRestart, &QPushButton::pressed, this, &kyDialogScript::onButtonRestart);
    connect(m_buttonGo, &QPushButton::pressed, this, &kyDialogScript::onButtonGo);
    connect(m_buttonStep, &QPushButton::pressed, this, &kyDialogScript::onButtonStep);
    connect(m_buttonContinue, &QPushButton::pressed, this, &kyDialogScript::onButtonContinue);
    connect(m_buttonRun, &QPushButton::pressed, this, &kyDialogScript::onButtonRun);
    connect(m_listScript, &QListWidget::currentRowChanged, this, &kyDialogScript::onListRow);
}

kyDialogScript::~kyDialogScript() = default;

QString kyDialogScript::evaluate(const QString& statement) const
{
    if (!currentScriptManager)
        return QStringLiteral("Script execute error");
    return currentScriptManager->evaluate(statement, scriptFileName);
}

void kyDialogScript::setRowIcons()
{
    for (int i = 0; i < m_listScript->count(); ++i)
        m_listScript->item(i)->setIcon(rowIcon(i == currentStatement));
}

void kyDialogScript::setListRow(int row)
{
    m_listScript->setCurrentRow(row);
}

void kyDialogScript::onButtonOpen()
{
    const QString start = QDir(QStringLiteral("data/log/")).exists() ? QStringLiteral("data/log/") : QString();
    const QString name = prompts().openFileName(this, tr("Open Script File"), start,
                                                tr("Qt JavaScript Files (*.js);;IAll Files (*.*)"));
    // A cancelled dialog or a file that cannot be read leaves the script
    // that was open, its rows and its position as they were.
    if (name.isEmpty())
        return;
    QByteArray bytes;
    QString why;
    if (kyInputFile::readAll(name, kyInputFile::scriptFileBytes, bytes, &why) != kyInputFile::Ok) {
        prompts().warning(this, tr("Open Script File"), why);
        return;
    }
    const QString text = scriptText(bytes);

    scriptFileName = name;
    statements = text.split(QRegularExpression(QStringLiteral("[\n\r]")), Qt::SkipEmptyParts);
    m_listScript->blockSignals(true);
    m_listScript->clear();
    for (const QString& s : statements)
        m_listScript->addItem(new QListWidgetItem(s));
    m_listScript->blockSignals(false);
    currentStatement = 0;
    setRowIcons();
    m_lineFileName->setText(name);
    stoppedOnError = false;
    breakpointRow = -1;
    setListRow(-1);
    m_buttonRestart->setEnabled(false);
    m_buttonGo->setEnabled(false);
    const bool any = !statements.isEmpty();
    m_buttonStep->setEnabled(any);
    m_buttonContinue->setEnabled(any);
    m_buttonRun->setEnabled(any);
    scriptReady = any;
    m_lineStatus->setText(any ? QStringLiteral("Now you can Run or Debug (step by step) script")
                              : QStringLiteral("Press Open button"));
}

void kyDialogScript::runStatements(int from, int to)
{
    stoppedOnError = false;
    QString result;
    int r = from;
    to = qMin(to, int(statements.size()));
    for (int i = qMax(from, 0); i < to; ++i) {
        r = i;
        result = evaluate(statements.at(i));
        if (!result.isEmpty())
            break;
        r = i + 1;
    }
    if (result.isEmpty()) {
        m_lineStatus->setText(QStringLiteral("Script executed successfully"));
        breakpointRow = -1;
        setListRow(-1);
        if (r >= 0 && r < statements.size()) {
            currentStatement = r;
            m_buttonStep->setEnabled(true);
            m_buttonContinue->setEnabled(true);
        } else {
            currentStatement = -1;
            m_buttonStep->setEnabled(false);
            m_buttonContinue->setEnabled(false);
            scriptReady = false;
        }
    } else {
        stoppedOnError = true;
        scriptReady = false;
        m_lineStatus->setText(result);
        currentStatement = r < statements.size() ? r : -1;
        m_buttonGo->setEnabled(false);
        m_buttonStep->setEnabled(false);
        m_buttonContinue->setEnabled(false);
    }
    setRowIcons();
    m_buttonRun->setEnabled(false);
    m_buttonRestart->setEnabled(true);
}

void kyDialogScript::onButtonGo()
{
    runStatements(currentStatement, breakpointRow);
}

void kyDialogScript::onButtonContinue()
{
    runStatements(currentStatement, statements.size());
}

void kyDialogScript::onButtonRun()
{
    runStatements(0, statements.size());
}

void kyDialogScript::onButtonStep()
{
    m_buttonRun->setEnabled(false);
    stoppedOnError = false;
    // Nothing to step into (every button that leads here is off then).
    if (currentStatement < 0 || currentStatement >= statements.size())
        return;
    const QString result = evaluate(statements.at(currentStatement));
    if (result.isEmpty()) {
        m_lineStatus->setText(QStringLiteral("You can continue debug by line"));
        ++currentStatement;
        if (currentStatement < statements.size()) {
            setRowIcons();
            setListRow(currentStatement);
            m_buttonGo->setEnabled(currentStatement < breakpointRow);
            m_buttonContinue->setEnabled(true);
        } else {
            setRowIcons();
            setListRow(-1);
            m_lineStatus->setText(QStringLiteral("Script executed successfully"));
            m_buttonGo->setEnabled(false);
            m_buttonStep->setEnabled(false);
            m_buttonContinue->setEnabled(false);
            scriptReady = false;
        }
    } else {
        stoppedOnError = true;
        m_lineStatus->setText(result);
        m_buttonRestart->setEnabled(false);
        m_buttonGo->setEnabled(false);
        m_buttonStep->setEnabled(false);
        m_buttonContinue->setEnabled(false);
    }
    m_buttonRestart->setEnabled(true);
    m_buttonRun->setEnabled(false);
}

void kyDialogScript::onButtonRestart()
{
    currentStatement = 0;
    setRowIcons();
    if (m_listScript->count() > 0)
        m_listScript->scrollToItem(m_listScript->item(0));
    stoppedOnError = false;
    scriptReady = !statements.isEmpty();
    m_buttonRestart->setEnabled(false);
    breakpointRow = -1;
    setListRow(-1);
    m_buttonGo->setEnabled(false);
    m_buttonStep->setEnabled(scriptReady);
    m_buttonContinue->setEnabled(scriptReady);
    m_buttonRun->setEnabled(scriptReady);
}

void kyDialogScript::onListRow(int row)
{
    breakpointRow = row;
    m_buttonGo->setEnabled(false);
    if (!stoppedOnError && scriptReady && currentStatement < breakpointRow)
        m_buttonGo->setEnabled(true);
}
