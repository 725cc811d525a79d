/*
 * Loads a script file, makes each non-empty line a statement and a list row, and runs the
 * statements through the current script manager: all, up to a chosen row, or one at a time.
 * currentStatement is the next one to run and breakpointRow the row to stop before; the handlers
 * update both and then enable the buttons that make sense. Runs and steps call evaluate between
 * setRunning(true) and setRunning(false), which lock the controls and filter input, so that events
 * handled during a run cannot start another. An empty result from evaluate means success, and any
 * other text ends the run and becomes the status.
 */
#include "kyDialogScript.h"

#include "kyScriptManagerBase.h"

#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>
#include <QWindow>

namespace {

QIcon rowIcon(bool current)
{
    // A missing image is passed on as it is, because scaling a null pixmap only makes Qt print a
    // warning.
    const QPixmap pixmap(current ? QStringLiteral(":ico_current.png") : QStringLiteral(":ico_empty.png"));
    return QIcon(pixmap.isNull() ? pixmap : pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A script's text: UTF-8 when its bytes are valid UTF-8, else Latin-1.
QString scriptText(const QByteArray& bytes)
{
    // Passing a state makes the decoder count invalid sequences. One byte 0xE9 before a plain
    // letter is enough to read the whole file as Latin-1, which has a character for every byte and
    // so cannot fail.
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 ? text : QString::fromLatin1(bytes);
}

// While a script runs: the events that would start something else (clicks,
// keys, shortcuts, a window closed) are dropped, except those of the Stop
// button and of a box or dialog that a statement opened; a window closed
// ends the script instead (and may be closed again then). Painting and the
// like go on.
class InputBlock : public QObject
{
public:
    InputBlock(QWidget* allowed, QObject* parent)
        : QObject(parent)
        , m_allowed(allowed)
    {
        // Installed on the application, the filter sees events of all windows, not just this
        // dialog. Qt drops it when the object is destroyed, so deleting the block ends it.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    // Returning true swallows the event, false lets it go on to its receiver.
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // A box or dialog that a statement opened is answered as usual.
        if (QWidget* modal = QApplication::activeModalWidget())
            if (receiver == modal
                || (receiver->isWidgetType() && modal->isAncestorOf(static_cast<QWidget*>(receiver))))
                return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            // The window system gives input to the window first, which passes
            // it to its widget: the widget's turn decides.
            if (qobject_cast<QWindow*>(receiver))
                return false;
            return !(receiver == m_allowed || (receiver->isWidgetType() && m_allowed->isAncestorOf(
                                                                              static_cast<QWidget*>(receiver))));
        case QEvent::Close:
            // Only top-level windows count; the close of an embedded widget passes.
            if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow()) {
                if (currentScriptManager)
                    currentScriptManager->stop(kyDialogScript::stoppedText());
                // A close event starts out accepted, so swallowing it alone would still let Qt
                // close the window; ignoring it keeps the window open.
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* m_allowed;
};

} // namespace

const char* const kyDialogScript::timeoutKey = "Script time-out";

kyDialogScript::kyDialogScript(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    for (QPushButton* b : {m_buttonRestart, m_buttonGo, m_buttonStep, m_buttonContinue, m_buttonRun})
        b->setEnabled(false);
    m_lineStatus->setText(QStringLiteral("Press Open button"));
    m_buttonStop->setEnabled(false);
    bool ok = false;
    // A stored value that is no number or lies outside the spin box's range gives the default;
    // setValue alone would move it to the nearest limit. This happens before the connect below, so
    // restoring the value does not write it back.
    const int timeout = appSettings()->value(QString::fromLatin1(timeoutKey), defaultTimeout).toInt(&ok);
    m_spinTimeout->setValue(ok && timeout >= m_spinTimeout->minimum() && timeout <= m_spinTimeout->maximum()
                                ? timeout
                                : defaultTimeout);
    connect(m_spinTimeout, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [](int seconds) { appSettings()->setValue(QString::fromLatin1(timeoutKey), seconds); });
    connect(m_buttonStop, &QPushButton::pressed, this, &kyDialogScript::onButtonStop);
    connect(m_buttonOpen, &QPushButton::pressed, this, &kyDialogScript::onButtonOpen);
    connect(m_buttonRestart, &QPushButton::pressed, this, &kyDialogScript::onButtonRestart);
    connect(m_buttonGo, &QPushButton::pressed, this, &kyDialogScript::onButtonGo);
    connect(m_buttonStep, &QPushButton::pressed, this, &kyDialogScript::onButtonStep);
    connect(m_buttonContinue, &QPushButton::pressed, this, &kyDialogScript::onButtonContinue);
    connect(m_buttonRun, &QPushButton::pressed, this, &kyDialogScript::onButtonRun);
    connect(m_listScript, &QListWidget::currentRowChanged, this, &kyDialogScript::onListRow);
}

kyDialogScript::~kyDialogScript() = default;

QString kyDialogScript::evaluate(const QString& statement)
{
    if (!currentScriptManager)
        return QStringLiteral("Script execute error");
    // Catches a Stop that came between two statements, when no evaluation was there to be ended.
    if (m_stopRequested)
        return stoppedText();
    // The spin box holds seconds, the manager takes milliseconds: 30 becomes 30000.
    const QString message =
        currentScriptManager->evaluateStoppable(statement, scriptFileName, m_spinTimeout->value() * 1000);
    // What the script did goes to the script log, so that the log replays
    // it (comments and blank lines change nothing).
    const QString code = statement.trimmed();
    if (message.isEmpty() && !code.isEmpty() && !code.startsWith(QLatin1String("//")))
        mainServices().appendScriptStatement(statement);
    return message;
}

void kyDialogScript::setRunning(bool on)
{
    // The saved states are matched to the widgets by index, so both branches have to use this one
    // list. Calls must alternate: a second start would save everything as disabled.
    const QVector<QWidget*> buttons = {m_buttonOpen,     m_buttonRestart, m_buttonGo, m_buttonStep,
                                       m_buttonContinue, m_buttonRun,     m_listScript};
    if (on) {
        // A Stop from an earlier run must not end this one at its first statement.
        m_stopRequested = false;
        m_enabledBeforeRun.clear();
        for (QWidget* w : buttons) {
            m_enabledBeforeRun.append(w->isEnabled());
            w->setEnabled(false);
        }
        m_buttonStop->setEnabled(true);
        m_lineStatus->setText(QStringLiteral("Script running (Stop ends it)"));
        delete m_inputBlock;
        m_inputBlock = new InputBlock(m_buttonStop, this);
        return;
    }
    delete m_inputBlock;
    m_inputBlock = nullptr;
    m_buttonStop->setEnabled(false);
    // Brings back the states from before the run, so callers set their own button states only
    // after this call.
    for (int i = 0; i < buttons.size() && i < m_enabledBeforeRun.size(); ++i)
        buttons.at(i)->setEnabled(m_enabledBeforeRun.at(i));
}

void kyDialogScript::onButtonStop()
{
    // The flag stops the statements still to come, the call below the one now being evaluated.
    m_stopRequested = true;
    if (currentScriptManager)
        currentScriptManager->stop(stoppedText());
}

void kyDialogScript::setRowIcons()
{
    // With currentStatement at -1 no row is marked.
    for (int i = 0; i < m_listScript->count(); ++i)
        m_listScript->item(i)->setIcon(rowIcon(i == currentStatement));
}

void kyDialogScript::setListRow(int row)
{
    // When the row changes, onListRow runs within this call, so it overwrites breakpointRow and
    // the state of the Go button. Set these afterwards if they should differ.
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
    // Splitting at either character copes with all line endings; the empty piece within "\r\n" is
    // skipped. Blank lines get no row, so a row number is also the index into statements.
    statements = text.split(QRegularExpression(QStringLiteral("[\n\r]")), Qt::SkipEmptyParts);
    // Without this, clearing and filling the list could call onListRow while rows and statements
    // do not match yet.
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
    // Runs from "from" up to but not including "to". Afterwards r is the statement to mark: with 2
    // and 5 it is 5 when all succeed, or 3 when statement 3 fails.
    stoppedOnError = false;
    QString result;
    int r = from;
    to = qMin(to, int(statements.size()));
    setRunning(true);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (int i = qMax(from, 0); i < to; ++i) {
        r = i;
        // Between statements too the window answers, and Stop is seen.
        if (sinceEvents.elapsed() >= 50) {
            // The input block is in place here, so the events handled cannot open another script
            // or start a second run over the same statements.
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        result = evaluate(statements.at(i));
        if (!result.isEmpty())
            break;
        r = i + 1;
    }
    setRunning(false);
    if (result.isEmpty()) {
        m_lineStatus->setText(QStringLiteral("Script executed successfully"));
        breakpointRow = -1;
        setListRow(-1);
        // Statements are left after a run to a breakpoint, so stepping can go on from there;
        // otherwise the script is finished and needs Restart.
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
    // Only now is currentStatement final for both outcomes. Run stays off until Restart, as it
    // would begin again at the first statement.
    setRowIcons();
    m_buttonRun->setEnabled(false);
    m_buttonRestart->setEnabled(true);
}

void kyDialogScript::onButtonGo()
{
    // The breakpoint row itself is not run; it becomes the next statement.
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
    setRunning(true);
    const QString result = evaluate(statements.at(currentStatement));
    setRunning(false);
    if (result.isEmpty()) {
        m_lineStatus->setText(QStringLiteral("You can continue debug by line"));
        // Advances only on success, so after an error the mark stays on the statement that failed.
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
    // Only the position goes back to the start. The file is not read again, and what the
    // statements have done so far is not undone.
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
    // The row must lie behind the current statement: with currentStatement 2, row 5 lets Go run 2,
    // 3 and 4, while row 2 would leave nothing to run.
    if (!stoppedOnError && scriptReady && currentStatement < breakpointRow)
        m_buttonGo->setEnabled(true);
}
