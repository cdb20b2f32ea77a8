#include "platform/FileSystemError.h"

#include <QString>

QString FileSystemError::localizedDescription() const
{
    return qt_error_string(m_code);
}
