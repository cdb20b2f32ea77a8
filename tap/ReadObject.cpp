/*
 * Reads small files into memory under a byte limit and turns their bytes into JSON objects. A path
 * goes through an open, a type and size check on the descriptor, and a read loop that ends at the
 * end of the file or one byte past the limit. Each way of failing becomes an outcome, and the
 * bytes are kept only with ok. The JSON step needs nothing but bytes, so it also serves callers
 * that already hold the text.
 */
#include "ReadObject.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileRead openFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileRead::missing;
    case ELOOP:
        return FileRead::link;
    default:
        return FileRead::unreadable;
    }
}

}  // namespace

BoundedRead readBounded(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {openFailure(errno), {}};
    BoundedRead result;
    struct stat info {};
    // The open descriptor is examined, not the path, so the answer holds for the file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        result.outcome = FileRead::unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        result.outcome = FileRead::notRegular;
    } else if (info.st_size < 0 || std::size_t(info.st_size) > limit) {
        result.outcome = FileRead::tooLarge;
    } else {
        // Kernel files report no size, so the size is what a read up to one byte past the limit
        // gives; the buffer grows as bytes come.
        const std::size_t most = limit + 1;
        // A reported size of 10000 starts the buffer at 10001 bytes, so the end of the file is
        // seen without growing it. With a limit of 65536 and a reported size of 0 it starts at
        // 4096 and doubles, ending at 65537.
        result.bytes.resize(std::min(most, std::max<std::size_t>(std::size_t(info.st_size) + 1, 4096)));
        std::size_t got = 0;
        result.outcome = FileRead::ok;
        for (;;) {
            if (got == result.bytes.size()) {
                if (got == most)
                    break;
                result.bytes.resize(std::min(most, got * 2));
            }
            const ssize_t n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.outcome = FileRead::unreadable;
                break;
            }
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        result.bytes.resize(got);
        if (result.outcome == FileRead::ok && got > limit)
            result.outcome = FileRead::tooLarge;
        else if (result.outcome == FileRead::ok && got == 0)
            result.outcome = FileRead::empty;
    }
    ::close(fd);
    if (result.outcome != FileRead::ok)
        result.bytes.clear();
    return result;
}

std::optional<QJsonObject> parseObject(std::string_view bytes)
{
    // The byte array only points at the caller's bytes, so they must stay valid until the parse
    // returns.
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> readObject(const std::string& path, std::size_t limit)
{
    const BoundedRead read = readBounded(path, limit);
    if (read.outcome != FileRead::ok)
        return std::nullopt;
    return parseObject(read.bytes);
}
