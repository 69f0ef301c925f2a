// A release of a stand-in extractor as its publisher lays it out: a Python
// zipapp "yt-dlp" that answers "--version" and otherwise one JSON list
// naming its version (every argument list it gets is appended to a file),
// "SHA2-256SUMS" and its detached signature "SHA2-256SUMS.sig" made with a
// key generated for the test in a temporary GnuPG home. Also a deno stand-in
// release: a zip holding a script "deno" and the ".sha256sum" beside it.
#pragma once

#include <QByteArray>
#include <QString>

class TReleaseFixture
{
public:
    enum class TFlaw
    {
        None,
        TamperedFile, // the file changed after it was listed
        TamperedSums, // the list changed after it was signed
        OtherKey,     // signed by a key that is not the release key
        DoesNotStart, // signed and listed, but the program fails at once
    };

    // root: a folder of the test's own. False, with Error(), when gpg fails.
    bool Prepare(const QString& root);
    ~TReleaseFixture();
    QString Error() const { return m_error; }

    // The armored public release key.
    QString KeyFile() const { return m_root + QStringLiteral("/release-key.asc"); }
    // Where the stand-ins append their argument lists, one line a run
    // ("VERSION: arg arg ...").
    QString RecordFile() const { return m_root + QStringLiteral("/arguments.txt"); }

    // Writes the release files into dir (made empty first); padBytes of
    // incompressible data make the program that much larger.
    bool PublishExtractor(const QString& dir, const QString& version, TFlaw flaw = TFlaw::None,
                          qint64 padBytes = 0);
    // deno-<arch>-unknown-linux-gnu.zip with a script answering "deno VERSION ...".
    bool PublishRuntime(const QString& dir, const QString& asset, const QString& version,
                        TFlaw flaw = TFlaw::None);
    // The zipapp alone, as PublishExtractor makes it.
    bool BuildZipapp(const QString& target, const QString& version, bool starts = true, qint64 padBytes = 0);

private:
    bool Gpg(const QString& home, const QStringList& arguments, QByteArray* out = nullptr);
    bool MakeKey(const QString& home, QString* fingerprint);

    QString m_root;
    QString m_releaseHome;
    QString m_otherHome;
    QString m_releaseKey;
    QString m_otherKey;
    QString m_error;
};
