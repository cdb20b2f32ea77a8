#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A figure of this process's memory from /proc/self/status, such as "VmRSS:" (resident now) or
// "VmHWM:" (the peak of resident memory), in kB; -1 where it cannot be read.
inline qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

// The resident memory now, in MiB.
inline double residentMiB()
{
    return double(statusKilobytes("VmRSS:")) / 1024;
}
