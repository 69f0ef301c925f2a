/*
 * Collects UTF-8 in one fixed buffer and passes it to FWrite a piece at a time. Each Put makes
 * room first, flushing if need be, and then writes at FOut; what exceeds the whole buffer goes
 * straight to FWrite after that flush, so the order of the bytes is kept. Finish must come last,
 * since it hands on the remainder and reports whether a write failed.
 */
#include "Utf8PieceWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr qsizetype KPieceSize = 64 * 1024;

// In UTF-8 these bytes stand only for themselves. Nearly every value has
// none, which memchr finds out fastest.
void BreaksToBlanks(char* begin, char* end)
{
    const size_t size = size_t(end - begin);
    if (std::memchr(begin, '\n', size) == nullptr && std::memchr(begin, '\r', size) == nullptr)
        return;
    std::replace_if(
        begin, end, [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

} // namespace

// Only a reference to write is kept, so the callable must outlive the writer.
TUtf8PieceWriter::TUtf8PieceWriter(const TempNames::TWriteBytes& write)
    : FWrite(write), FBuffer(KPieceSize, Qt::Uninitialized), FOut(FBuffer.data())
{
}

void TUtf8PieceWriter::Put(QByteArrayView bytes)
{
    if (Room() < bytes.size())
        Flush();
    if (Room() < bytes.size()) {
        Hand(bytes);
        return;
    }
    FOut = std::copy(bytes.begin(), bytes.end(), FOut);
}

void TUtf8PieceWriter::Put(int number)
{
    // The longest int, -2147483648, takes 11 characters.
    constexpr qsizetype longest = 11;
    if (Room() < longest)
        Flush();
    FOut = std::to_chars(FOut, FOut + longest, number).ptr;
}

bool TUtf8PieceWriter::Finish()
{
    Flush();
    return FOk;
}

void TUtf8PieceWriter::Flush()
{
    Hand(QByteArrayView(FBuffer.constData(), FOut - FBuffer.constData()));
    FOut = FBuffer.data();
}

// After the first failure FOk stays false and later bytes are dropped, while Flush still rewinds
// the buffer, so callers may go on putting and check only Finish.
void TUtf8PieceWriter::Hand(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && FOk)
        FOk = FWrite(bytes.data(), bytes.size());
}

void TUtf8PieceWriter::Encode(QStringView text, bool value)
{
    // A UTF-16 unit takes at most three bytes, and a surrogate pair four for its two units. 21,845
    // units need up to 65,535 bytes and fit the empty buffer; 21,846 may need 65,538 and do not.
    const qsizetype worst = text.size() * 3;
    if (Room() < worst)
        Flush();
    if (Room() < worst) {
        // Longer than the buffer: converted on its own.
        QByteArray bytes = Convert(text);
        if (value)
            BreaksToBlanks(bytes.data(), bytes.data() + bytes.size());
        Hand(bytes);
        return;
    }
    // Kept so that a failed conversion can be overwritten from its beginning, and so that only
    // this text's line breaks are replaced.
    char* start = FOut;
    FOut = FEncoder.appendToBuffer(FOut, text);
    if (FEncoder.hasError()) {
        // A broken surrogate pair: the text's own conversion, whose
        // stand-in for it the file has always held.
        FEncoder.resetState();
        const QByteArray bytes = text.toUtf8();
        FOut = std::copy(bytes.cbegin(), bytes.cend(), start);
    }
    if (value)
        BreaksToBlanks(start, FOut);
}

QByteArray TUtf8PieceWriter::Convert(QStringView text)
{
    QByteArray bytes = FEncoder.encode(text);
    if (FEncoder.hasError()) {
        FEncoder.resetState();
        bytes = text.toUtf8();
    }
    return bytes;
}
