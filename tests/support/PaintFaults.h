#pragma once

#include "support/LogCapture.h"

#include <string>

// What Qt said, among the warnings captured, of painters that could not draw, one message a line;
// empty when every painter drew. A widget whose painter found its device busy is left out of the frame.
inline std::string paintFaults(const LogCapture& log)
{
    QStringList faults;
    for (const QString& message : log.messages(QtWarningMsg)) {
        if (message.startsWith(u"QPainter::") || message.contains(u"Painter not active"))
            faults.append(message);
    }
    return faults.join(u'\n').toStdString();
}
