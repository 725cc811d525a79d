#pragma once
// The main toolbar. For now it holds the calculation indicator: the Calculate
// action and the button that shows it (grey up to date, green inputs changed,
// red while a calculation runs).

#include <QToolBar>

class QAction;
class QToolButton;

class kyToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit kyToolBar(QWidget* parent = nullptr);

    // 0 up to date, 1 inputs changed, 2 running; any other value is ignored.
    void setCalcState(int state);
    int calcState() const { return m_state; }

    QAction* calculateAction() const { return m_calcAction; }
    QToolButton* calculateButton() const { return m_calcButton; }

    // The project actions are off while no project is open.
    void disableProjectActions();

public slots:
    void onNewScene();

private:
    QAction* m_calcAction = nullptr;
    QToolButton* m_calcButton = nullptr;
    int m_state = -1;
};
