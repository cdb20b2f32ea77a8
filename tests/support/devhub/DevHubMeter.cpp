/*
 * Publishes meter blocks in a fixed-size file that readers may open at any moment. The sequence
 * counter lives in the object and grows by two for each write, so finished blocks carry even
 * numbers.
 */
#include "support/devhub/DevHubMeter.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAt(int fd, const char* bytes, qsizetype size, qsizetype offset)
{
    return ::pwrite(fd, bytes, size_t(size), off_t(offset)) == size;
}

bool writeSequence(int fd, quint32 sequence, qsizetype offset)
{
    char bytes[4];
    qToLittleEndian(sequence, bytes);
    return writeAt(fd, bytes, 4, offset);
}

}  // namespace

DevHubMeter::DevHubMeter(const QString& root)
{
    const QByteArray path = QFile::encodeName(root + QStringLiteral("/") + QLatin1StringView(SpeakerMeterBlock::fileName(2)));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open() counts only for a new file and is cut by the umask, so it is set
    // again here.
    if (m_fd >= 0 && (::fchmod(m_fd, 0600) != 0 || ::ftruncate(m_fd, SpeakerMeterBlock::sizeOf(2)) != 0)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

DevHubMeter::~DevHubMeter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DevHubMeter::write(SpeakerMeterBlock block)
{
    if (m_fd < 0)
        return false;
    const quint32 writing = m_sequence + 1;
    m_sequence += 2;
    block.version = 2;
    block.size = 0;
    block.sequence = m_sequence;
    block.copy.reset();
    const QByteArray bytes = block.bytes();
    const qsizetype end = bytes.size() - 4;
    // The first write puts 1 at the start, the body between the two sequence words, then 2 at the
    // end and 2 at the start. A failed step stops the chain.
    return writeSequence(m_fd, writing, 0)
        && writeAt(m_fd, bytes.constData() + 4, end - 4, 4) && writeSequence(m_fd, m_sequence, end)
        && writeSequence(m_fd, m_sequence, 0);
}
