#pragma once
// The real main window with a generated project opened in it, for the tests
// of the window's actions. Prompts are answered by the unattended service;
// answers left over are dropped when the window goes.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"

#include "app/kyWinMain.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace kybatchtest {

// With KYLN_SHOTS set: the last box of the transcript whose title is the
// given one, pictured there as the interactive service shows it.
inline void pictureLastBox(QWidget* parent, const QString& title, const QString& name,
                           QMessageBox::Icon icon = QMessageBox::Information)
{
    const QString folder = qEnvironmentVariable("KYLN_SHOTS");
    QString text;
    for (const QString& t : unattendedPrompts().transcript())
        if (t.startsWith(title + QStringLiteral(": ")))
            text = t.mid(title.size() + 2);
    if (folder.isEmpty() || text.isEmpty())
        return;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.show();
    box.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

struct GeneratedWindow {
    GeneratedWindow(const QString& tag, const QStringList& args)
    {
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        gen = generate(tag, args, dir);
        window = new kyWinMain;
        window->setupWindow();
        if (gen)
            window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    }
    ~GeneratedWindow()
    {
        unattendedPrompts().clearAnswers();
        delete window;
    }
    GeneratedWindow(const GeneratedWindow&) = delete;
    GeneratedWindow& operator=(const GeneratedWindow&) = delete;
    kyNetScene* scene() const { return window->currentScene(); }
    // Force along the normal of every rivet and fastener of the stage.
    QVector<float> forces() const
    {
        QVector<float> out;
        for (int i = 0; i < scene()->stageTermCount(); ++i)
            if (auto* f = dynamic_cast<kyFixtureTerm*>(scene()->stageTermAt(i)))
                out.append(f->forceN);
        return out;
    }
    QString transcript() const { return unattendedPrompts().transcript().join('\n'); }
    // With KYLN_SHOTS set: the last box of the transcript whose title is the
    // given one, pictured there as the interactive service shows it.
    void pictureBox(const QString& title, const QString& name) const { pictureLastBox(window, title, name); }
    std::unique_ptr<kyGenProject> gen;
    QString dir;
    kyWinMain* window = nullptr;
};

// A generated project of 6 x 5 grid cells in a window, calculated unless
// told otherwise, with the transcript cleared.
struct CalculatedWindow : GeneratedWindow {
    explicit CalculatedWindow(const QString& tag, const QStringList& options = {}, bool calculate = true)
        : GeneratedWindow(tag, QStringList{QStringLiteral("--grid=6x5")} + options)
    {
        if (scene() && calculate)
            window->onActionCalculate();
        unattendedPrompts().clearTranscript();
    }
};

} // namespace kybatchtest
