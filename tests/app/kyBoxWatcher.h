// Unattended answers through a prompt service in force while it lives, which
// notes the title of each box shown while a window of type Behind (a
// progress or busy window) is still visible behind it.

#pragma once

#include "common/kyPromptService.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace kytest {

template <class Behind>
class BoxWatcher : public kyUnattendedPrompts
{
public:
    BoxWatcher()
    {
        kyPromptService::setUnattended(false);
        kyPromptService::install(this);
    }
    ~BoxWatcher() override
    {
        kyPromptService::install(nullptr);
        kyPromptService::setUnattended(true);
    }
    int message(QWidget* parent, Icon icon, const QString& title, const QString& text, int buttons,
                int defaultButton) override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<Behind*>(w))
                behindProgress.append(title);
        return kyUnattendedPrompts::message(parent, icon, title, text, buttons, defaultButton);
    }
    QString said() const { return transcript().join(QLatin1Char('\n')); }
    QStringList behindProgress;
};

} // namespace kytest
