/*
 * Counts the items a reader skipped and keeps the text of the first ten, so that one warning after
 * the reading gives both; report() builds its message from summary().
 */
#include "common/kyPassedOver.h"

#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

#include <climits>

kyPassedOver::kyPassedOver(const QString& path, const QString& one, const QString& many)
    : m_path(path), m_one(one), m_many(many)
{
}

void kyPassedOver::add(const QString& item)
{
    if (m_first.size() < shown)
        m_first.append(item);
    if (m_count < INT_MAX)
        ++m_count;
}

QString kyPassedOver::summary() const
{
    if (m_count == 0)
        return QString();
    QString list = m_first.join(QStringLiteral(", "));
    // With 12 items added, 12 > 10 adds the dots; with exactly 10 the list is whole.
    if (m_count > m_first.size())
        list += QStringLiteral(", ...");
    return QStringLiteral("%1 passed over: %2").arg(counted(m_count, m_one, m_many), list);
}

void kyPassedOver::report() const
{
    if (m_count == 0)
        return;
    prompts().warning(mainServices().dialogParent(), QStringLiteral("Warning"),
                      shownPath(m_path) + QStringLiteral(": ") + summary());
}
