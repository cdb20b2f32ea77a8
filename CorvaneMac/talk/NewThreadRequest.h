#pragma once

#include <QString>

// Whether the spoken words ask for a new thread ("start a new thread …", "new thread …" at the
// start, in any letter case), which a voice message cannot do.
bool isNewThreadRequest(const QString& transcript);
