#pragma once
// How the result of an arrangement that also moves the installed fixtures
// reaches the model: the fixtures of some holes removed and the default
// fasteners of others installed, as one step. The main window registers a
// hook that pushes this as one undoable command; without a hook (batch runs,
// tests without a window) the scene is changed directly.

#include <QVector>

class kyArrangeSnapshot;
class kyNetScene;

class kyArrangeInstaller
{
public:
    using Hook = void (*)(kyNetScene& scene, const QVector<int>& emptied, const QVector<int>& installed);
    static void setHook(Hook hook);
    // Removes the fixture of every hole of emptied, then installs each
    // listed hole's default fastener; the calculation is marked outdated.
    static void replace(kyNetScene& scene, const QVector<int>& emptied, const QVector<int>& installed);
    // The same on the scene itself, without undo (what the hook's command
    // does in its redo).
    // Ends a run: the scene is given back as the snapshot holds it; with
    // install set, the fixtures of emptied are then replaced by the default
    // fasteners of holes as one step; otherwise the code's message is shown
    // (18: the required gap was not reached). The stored results are then
    // those of the fixtures installed (kyArrangeEngine::settleResults).
    // Returns the code.
    static int finish(int code, bool install, kyNetScene& scene, const kyArrangeSnapshot& before,
                      const QVector<int>& emptied, const QVector<int>& holes);
    // Between the two stages of a run: a complete first stage (its holes)
    // stands in place, outside the undo history, for the second stage;
    // otherwise the scene is given back and the code's message shown.
    static void keepFirstStage(int code, bool complete, kyNetScene& scene, const kyArrangeSnapshot& before,
                               const QVector<int>& holes);
    static void replaceDirectly(kyNetScene& scene, const QVector<int>& emptied, const QVector<int>& installed);
};
