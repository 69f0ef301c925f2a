// TPacketSpool: one segment's encoded packets, in order, of which only the
// first and the last few stay in memory; the rest wait in a file without a
// name (gone with the spool, or with the process however it ends), so that
// a segment of any length takes the same memory.
#pragma once

#include "AVSupport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

using TPacketPtr = std::unique_ptr<AVPacket, AVSupport::TPacketCloser>;

class TPacketSpool
{
public:
    // folders: where the file may go, the first that takes one. check, when
    // given, is asked of every packet that goes to the file (SpilledPassed).
    TPacketSpool(QStringList folders, size_t keepFirst, size_t keepLast,
                 std::function<bool(const AVPacket*)> check = {});
    ~TPacketSpool();
    TPacketSpool(const TPacketSpool&) = delete;
    TPacketSpool& operator=(const TPacketSpool&) = delete;
    TPacketSpool(TPacketSpool&& other) noexcept;
    TPacketSpool& operator=(TPacketSpool&&) = delete;

    // Takes the packet. Throws TConvertError when the file cannot take it.
    void Add(TPacketPtr packet);
    // Forgets every packet.
    void Clear();

    int64_t Count() const { return int64_t(FFirst.size()) + FSpilled + int64_t(FLast.size()); }
    // Packet i when it is in memory, else null.
    AVPacket* InMemory(int64_t i) const;
    int64_t InMemoryCount() const { return int64_t(FFirst.size() + FLast.size()); }
    int64_t SpilledCount() const { return FSpilled; }
    bool SpilledPassed() const { return FSpilledPassed; }

    // Hands packets [from, to) in order to use; those from the file are read
    // back one at a time. Only the packet's data and its times come back
    // from the file, no side data. Throws TConvertError when it cannot be read.
    void Replay(int64_t from, int64_t to, const std::function<void(AVPacket*)>& use);

private:
    void Spill(TPacketPtr packet);
    void OpenFile();

    QStringList FFolders;
    size_t FKeepFirst;
    size_t FKeepLast;
    std::function<bool(const AVPacket*)> FCheck;
    std::vector<TPacketPtr> FFirst;
    std::deque<TPacketPtr> FLast;
    int64_t FSpilled = 0;
    bool FSpilledPassed = true;
    std::FILE* FFile = nullptr;
    QString FFolderUsed;
};
