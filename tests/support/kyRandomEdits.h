#pragma once
// Random edit sessions for the tests of the undo commands and of the script
// log: commands of every kind with arguments drawn (by the system's random
// generator, kySrand/kyRand) from the scene they will act on, some of them
// out of range, names among them that hold quotes, backslashes, commas,
// parentheses, labels and letters beyond ASCII.

#include "common/kyPromptService.h"

#include <QString>
#include <QStringList>

class QUndoCommand;
class QUndoStack;
class kyNetScene;

namespace kytest {

constexpr int randomCommandKinds = 12;

// Names that no plain text format would carry whole.
const QStringList& hostileNames();
// Of them, those the project's files keep as a fixture's, clamp's or
// probe's name, and as a hole's name (the others are refused).
const QStringList& keptTermNames();
const QStringList& keptHoleNames();

// A new command of the kind (0 to randomCommandKinds - 1) with random
// arguments; the caller pushes it.
QUndoCommand* randomCommand(const kyNetScene& scene, int kind);

// One step of a session: a new random command pushed (with probability
// 0.5), else an undo (0.2, and whenever there is nothing to redo) or a redo
// (0.3); a deep stack, or a scene with fewer holes than the floor or no
// term, is undone more often. Returns what it did: 'p' pushed, 'u' undone,
// 'r' redone, '-' nothing.
char randomStep(const kyNetScene& scene, QUndoStack& stack, int holeFloor = 0);

// Prompts that answer with the default button and print nothing (the
// warnings of the fixture tools come often in a long session).
class QuietPrompts : public kyUnattendedPrompts
{
public:
    QuietPrompts()
        : m_wasUnattended(kyPromptService::isUnattended())
    {
        kyPromptService::setUnattended(false);
        kyPromptService::install(this);
    }
    ~QuietPrompts() override
    {
        kyPromptService::install(nullptr);
        kyPromptService::setUnattended(m_wasUnattended);
    }
    int message(QWidget*, Icon, const QString&, const QString&, int buttons, int defaultButton) override
    {
        ++messages;
        return defaultAnswer(buttons, defaultButton);
    }
    int messages = 0;

private:
    bool m_wasUnattended;
};

} // namespace kytest
