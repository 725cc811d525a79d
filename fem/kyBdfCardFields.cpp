// Stands in until the card classes are merged: every card reads as empty.
#include "kyBdfCardFields.h"

int bdfFieldCount(const kyBdfElementAbstract&) { return 0; }
kyBdfValueKind bdfValueKind(const kyBdfElementAbstract&, int) { return kyVALUE_NONE; }
int bdfInt(const kyBdfElementAbstract&, int) { return kyBDF_UNDEFINED_INT; }
float bdfReal(const kyBdfElementAbstract&, int) { return kyBDF_UNDEFINED_REAL; }
QString bdfText(const kyBdfElementAbstract&, int) { return QString(); }
int bdfKeyword(const kyBdfElementAbstract&, int) { return -1; }
QString bdfCardName(const kyBdfElementAbstract&) { return QString(); }
QString bdfRecordText(const kyBdfElementAbstract&) { return QString(); }
QString bdfCardText(const kyBdfElementAbstract&) { return QString(); }
