#include "platform/StringTable.h"

#include <QCoreApplication>

QString localized(const char* english, const char* table)
{
    return QCoreApplication::translate(table, english);
}
