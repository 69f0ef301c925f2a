// Text written to a file as UTF-8 through a buffer that stays in the cache and
// is handed on whenever it fills, so that a large file never needs a buffer
// of its own size.
#pragma once

#include "KTTempNames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringEncoder>
#include <QStringView>

class TUtf8PieceWriter
{
public:
    explicit TUtf8PieceWriter(const TempNames::TWriteBytes& write);

    void Put(char c)
    {
        if (Room() < 1)
            Flush();
        *FOut++ = c;
    }
    void Put(QStringView text) { Encode(text, false); }
    // Already UTF-8: copied as it stands.
    void Put(QByteArrayView bytes);
    void Put(int number);
    // Line breaks become blanks: inside a value one would end its line and
    // start a forged one.
    void PutValue(QStringView text) { Encode(text, true); }

    // Hands on what is left; false once the file took no more.
    bool Finish();

private:
    qsizetype Room() const { return FBuffer.size() - (FOut - FBuffer.constData()); }
    void Flush();
    void Encode(QStringView text, bool value);
    QByteArray Convert(QStringView text);
    void Hand(QByteArrayView bytes);

    const TempNames::TWriteBytes& FWrite;
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QByteArray FBuffer;
    char* FOut;
    bool FOk = true;
};
