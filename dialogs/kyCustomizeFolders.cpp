/*
 * Shows the data and temp folders and saves a newly picked one in the settings at once. A picked
 * temp folder is also applied to the running program through applyTempFolder(), while a data
 * folder is only stored and shown here. An empty answer from the chooser leaves everything as it
 * was.
 */
#include "kyCustomizeFolders.h"

#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QSettings>

kyCustomizeFolders::kyCustomizeFolders()
{
    setupUi(this);
    m_lineDataPath->setText(mainServices().dataPath());
    // A stored temp folder wins; the service's own path is shown only when the setting is missing
    // or empty.
    QString temp = appSettings()->value(tr("Temp path"), QString()).toString();
    if (temp.isEmpty())
        temp = mainServices().tempPath();
    m_lineTempPath->setText(temp);
    connect(m_buttonSelPath, &QPushButton::pressed, this, &kyCustomizeFolders::onPressedData);
    connect(m_buttonSelPath2, &QPushButton::pressed, this, &kyCustomizeFolders::onPressedTemp);
}

void kyCustomizeFolders::applyTempFolder(const QString& folder)
{
    // The path and the log's folder are set together, so the session log follows the temp folder.
    mainServices().setTempPath(folder);
    sessionLog.setFolder(folder);
}

void kyCustomizeFolders::onPressedData()
{
    const QString folder =
        prompts().existingDirectory(this, tr("Choose Directory with model data"), m_lineDataPath->text());
    if (folder.isEmpty())
        return;
    appSettings()->setValue(tr("Data path"), folder);
    m_lineDataPath->setText(folder);
}

void kyCustomizeFolders::onPressedTemp()
{
    const QString folder =
        prompts().existingDirectory(this, tr("Choose Directory for temp data"), m_lineTempPath->text());
    if (folder.isEmpty())
        return;
    appSettings()->setValue(tr("Temp path"), folder);
    m_lineTempPath->setText(folder);
    applyTempFolder(folder);
}
