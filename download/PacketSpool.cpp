#include "PacketSpool.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using AVSupport::Fail;

namespace {

struct TRecord
{
    int32_t Size = 0;
    int32_t Flags = 0;
    int64_t Pts = 0;
    int64_t Dts = 0;
    int64_t Duration = 0;
};

QString SystemText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TPacketSpool::TPacketSpool(QStringList folders, size_t keepFirst, size_t keepLast,
                           std::function<bool(const AVPacket*)> check)
    : FFolders(std::move(folders)), FKeepFirst(keepFirst), FKeepLast(keepLast), FCheck(std::move(check))
{
}

TPacketSpool::TPacketSpool(TPacketSpool&& other) noexcept
    : FFolders(std::move(other.FFolders)), FKeepFirst(other.FKeepFirst), FKeepLast(other.FKeepLast),
      FCheck(std::move(other.FCheck)), FFirst(std::move(other.FFirst)), FLast(std::move(other.FLast)),
      FSpilled(other.FSpilled), FSpilledPassed(other.FSpilledPassed),
      FFile(std::exchange(other.FFile, nullptr)), FFolderUsed(std::move(other.FFolderUsed))
{
    other.FSpilled = 0;
}

TPacketSpool::~TPacketSpool()
{
    if (FFile)
        std::fclose(FFile);
}

void TPacketSpool::Add(TPacketPtr packet)
{
    if (FFirst.size() < FKeepFirst) {
        FFirst.push_back(std::move(packet));
        return;
    }
    FLast.push_back(std::move(packet));
    if (FLast.size() > FKeepLast) {
        TPacketPtr oldest = std::move(FLast.front());
        FLast.pop_front();
        Spill(std::move(oldest));
    }
}

void TPacketSpool::Clear()
{
    FFirst.clear();
    FLast.clear();
    FSpilled = 0;
    FSpilledPassed = true;
    FFolderUsed.clear();
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
}

void TPacketSpool::OpenFile()
{
    QString why = QStringLiteral("no folder");
    for (const QString& folder : std::as_const(FFolders)) {
        int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // A file system without nameless files: a named one, unlinked at once.
            QByteArray name = QFile::encodeName(folder + QStringLiteral("/.tw-segment-XXXXXX"));
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0)
                ::unlink(name.constData());
        }
        if (fd < 0) {
            why = SystemText();
            continue;
        }
        FFile = ::fdopen(fd, "w+b");
        if (FFile) {
            FFolderUsed = folder;
            return;
        }
        why = SystemText();
        ::close(fd);
    }
    Fail(QStringLiteral("Cannot keep the encoded segment in %1: %2.").arg(FFolders.value(0), why));
}

void TPacketSpool::Spill(TPacketPtr packet)
{
    if (!FFile)
        OpenFile();
    if (FCheck && !FCheck(packet.get()))
        FSpilledPassed = false;
    TRecord record;
    record.Size = packet->size;
    record.Flags = packet->flags;
    record.Pts = packet->pts;
    record.Dts = packet->dts;
    record.Duration = packet->duration;
    if (std::fwrite(&record, sizeof record, 1, FFile) != 1 ||
        (packet->size > 0 && std::fwrite(packet->data, size_t(packet->size), 1, FFile) != 1))
        Fail(QStringLiteral("Cannot keep the encoded segment in %1: %2.").arg(FFolderUsed, SystemText()));
    ++FSpilled;
}

AVPacket* TPacketSpool::InMemory(int64_t i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    if (i < int64_t(FFirst.size()))
        return FFirst[size_t(i)].get();
    const int64_t last = i - int64_t(FFirst.size()) - FSpilled;
    return last >= 0 ? FLast[size_t(last)].get() : nullptr;
}

void TPacketSpool::Replay(int64_t from, int64_t to, const std::function<void(AVPacket*)>& use)
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, Count());
    const int64_t first = int64_t(FFirst.size());
    for (int64_t i = from; i < std::min(to, first); ++i)
        use(FFirst[size_t(i)].get());
    const int64_t spillFrom = std::max(from, first) - first;
    const int64_t spillTo = std::min(to, first + FSpilled) - first;
    if (spillFrom < spillTo) {
        if (std::fflush(FFile) != 0 || std::fseek(FFile, 0, SEEK_SET) != 0)
            Fail(QStringLiteral("Cannot read the encoded segment back: %1.").arg(SystemText()));
        TPacketPtr packet(av_packet_alloc());
        if (!packet)
            Fail(QStringLiteral("Out of memory."));
        for (int64_t i = 0; i < spillTo; ++i) {
            TRecord record;
            if (std::fread(&record, sizeof record, 1, FFile) != 1 || record.Size < 0)
                Fail(QStringLiteral("Cannot read the encoded segment back: %1.")
                         .arg(std::ferror(FFile) ? SystemText() : QStringLiteral("it is short")));
            if (i < spillFrom) {
                if (std::fseek(FFile, record.Size, SEEK_CUR) != 0)
                    Fail(QStringLiteral("Cannot read the encoded segment back: %1.").arg(SystemText()));
                continue;
            }
            av_packet_unref(packet.get());
            if (av_new_packet(packet.get(), record.Size) < 0)
                Fail(QStringLiteral("Out of memory."));
            if (record.Size > 0 && std::fread(packet->data, size_t(record.Size), 1, FFile) != 1)
                Fail(QStringLiteral("Cannot read the encoded segment back: %1.")
                         .arg(std::ferror(FFile) ? SystemText() : QStringLiteral("it is short")));
            packet->flags = record.Flags;
            packet->pts = record.Pts;
            packet->dts = record.Dts;
            packet->duration = record.Duration;
            use(packet.get());
        }
        // Appending goes on at the end.
        std::fseek(FFile, 0, SEEK_END);
    }
    const int64_t lastFrom = std::max(from, first + FSpilled);
    for (int64_t i = lastFrom; i < to; ++i)
        use(FLast[size_t(i - first - FSpilled)].get());
}
