#include "common/kyPassedOver.h"

#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

#include <climits>

kyPassedOver::kyPassedOver(const QString& path, const QString& what)
    : m_path(path), m_what(what)
{
}

void kyPassedOver::add(const QString& item)
{
    if (m_first.size() < shown)
        m_first.append(item);
    if (m_count < INT_MAX)
        ++m_count;
}

void kyPassedOver::report() const
{
    if (m_count == 0)
        return;
    QString list = m_first.join(QStringLiteral(", "));
    if (m_count > m_first.size())
        list += QStringLiteral(", ...");
    prompts().warning(mainServices().dialogParent(), QStringLiteral("Warning"),
                      QStringLiteral("%1: %2 %3 passed over: %4").arg(shownPath(m_path)).arg(m_count).arg(m_what, list));
}
