#include "kyStage.h"

#include "kyThroughConnectionTerm.h"

kyStage::~kyStage()
{
    clearTerms();
}

void kyStage::addTerm(kyThroughConnectionTerm* term)
{
    if (term)
        m_terms.append(term);
}

void kyStage::clearTerms()
{
    qDeleteAll(m_terms);
    m_terms.clear();
}
