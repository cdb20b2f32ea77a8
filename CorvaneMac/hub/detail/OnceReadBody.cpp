#include "hub/detail/OnceReadBody.h"

#include <algorithm>
#include <cstring>

OnceReadBody::OnceReadBody(QByteArray bytes, QObject* parent)
    : QIODevice(parent)
    , m_bytes(std::move(bytes))
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 OnceReadBody::bytesAvailable() const
{
    return m_bytes.size() - m_handedOut + QIODevice::bytesAvailable();
}

bool OnceReadBody::reset()
{
    // Without a body the headers alone are the whole request, which may have arrived.
    return m_handedOut == 0 && !m_bytes.isEmpty();
}

qint64 OnceReadBody::readData(char* data, qint64 maxSize)
{
    if (m_handedOut == m_bytes.size())
        return -1;  // the end: a sequential device says so with -1
    const qsizetype count = std::min<qsizetype>(maxSize, m_bytes.size() - m_handedOut);
    std::memcpy(data, m_bytes.constData() + m_handedOut, size_t(count));
    m_handedOut += count;
    return count;
}

qint64 OnceReadBody::writeData(const char*, qint64)
{
    return -1;
}
