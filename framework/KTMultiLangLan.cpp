#include "KTMultiLangLan.h"

#include "KTStrings.h"
#include "KTTempNames.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A component "okButton" with "text" gives "okButton.text". Without a component the property
// stands alone, as for "Language" in "Info" or for a form that has no object name.
QString KeyOf(const QString& strComp, const QString& strProp)
{
    return strComp.isEmpty() ? strProp : strComp + QLatin1Char('.') + strProp;
}

// Sections that do not belong to a form and so outlive ClearAllForm.
const QStringList& KeptSections()
{
    static const QStringList names{QStringLiteral("Info"), QStringLiteral("AppRes"),
                                   QStringLiteral("SkinRes"), QStringLiteral("LibRes"),
                                   QStringLiteral("BasicRes")};
    return names;
}

} // namespace

QString TKTMultiLangLan::DecodeValue(const QString& value)
{
    QString text = value;
    text.replace(QLatin1String("<BR>"), QLatin1String("\r\n"), Qt::CaseInsensitive);
    text.replace(QLatin1String("<SP>"), QLatin1String(" "), Qt::CaseInsensitive);
    return text;
}

// The pair "\r\n" is matched first and gives one "<BR>", not two. "A\nB" is stored as "A<BR>B" and
// decoded as "A\r\nB", so the kind of break is not preserved.
QString TKTMultiLangLan::EncodeValue(const QString& value)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString text = value;
    return text.replace(lineBreak, QStringLiteral("<BR>"));
}

bool TKTMultiLangLan::LoadFromFile(const QString& fn)
{
    QFile file(fn);
    if (!file.open(QIODevice::ReadOnly)) {
        // Empties the set, so texts of the language loaded before do not linger.
        LoadFromString(QString());
        return false;
    }
    LoadFromString(TKTIniDocument::DecodeText(file.readAll()));
    return true;
}

// Parsing waits until the sections are first needed. Changes made to the old sections are dropped
// with them.
void TKTMultiLangLan::LoadFromString(const QString& str)
{
    FData = str;
    FbToApply = true;
    FbModified = false;
}

bool TKTMultiLangLan::SaveToFile(const QString& fn)
{
    SortData();
    return TempNames::SaveFileAtomically(fn, FData.toUtf8());
}

QString TKTMultiLangLan::ToString()
{
    if (FbModified)
        UpdateData();
    return FData;
}

void TKTMultiLangLan::AssignTo(TKTMultiLangLan& other)
{
    other.LoadFromString(ToString());
}

void TKTMultiLangLan::ApplyData()
{
    if (!FbToApply)
        return;
    FIniData.SetHandEdited(true);
    FIniData.LoadFromBytes(FData.toUtf8());
    // Cleared so that later calls do not parse the old text again and lose changes made to the
    // sections since.
    FbToApply = false;
    FbModified = false;
}

void TKTMultiLangLan::UpdateData()
{
    // Text that was loaded but not yet parsed must be parsed first, or the old sections would
    // overwrite it.
    ApplyData();
    FData = QString::fromUtf8(FIniData.ToBytes());
    FbModified = false;
}

void TKTMultiLangLan::ClearAll()
{
    LoadFromString(QString());
}

void TKTMultiLangLan::ClearAllForm()
{
    ApplyData();
    for (const QString& section : FIniData.SectionNames()) {
        const bool kept = std::any_of(KeptSections().begin(), KeptSections().end(), [&](const QString& name) {
            return name.compare(section, Qt::CaseInsensitive) == 0;
        });
        if (!kept)
            FIniData.EraseSection(section);
    }
    UpdateData();
}

void TKTMultiLangLan::ClearForm(const QString& strForm)
{
    ApplyData();
    FIniData.EraseSection(strForm);
    // The text is only marked stale here, and ToString rebuilds it when asked.
    FbModified = true;
}

bool TKTMultiLangLan::GetProp(const QString& strForm, const QString& strComp, const QString& strProp,
                              QString& strValue)
{
    ApplyData();
    const QString key = KeyOf(strComp, strProp);
    // Checking for the key first lets the caller tell a missing entry from an empty one; strValue
    // is untouched when it is missing.
    if (!FIniData.ValueExists(strForm, key))
        return false;
    strValue = DecodeValue(FIniData.ReadString(strForm, key));
    return true;
}

void TKTMultiLangLan::SetProp(const QString& strForm, const QString& strComp, const QString& strProp,
                              const QString& strValue)
{
    ApplyData();
    FIniData.WriteString(strForm, KeyOf(strComp, strProp), EncodeValue(strValue));
    UpdateData();
}

void TKTMultiLangLan::GetSectionStrings(const QString& strSection, TNameValueList& sl)
{
    ApplyData();
    for (const auto& [key, value] : FIniData.ReadSectionValues(strSection))
        if (!sl.Contains(key))
            sl.Add(key + QLatin1Char('=') + DecodeValue(value));
}

QString TKTMultiLangLan::InfoValue(const QString& key)
{
    QString value;
    GetProp(QStringLiteral("Info"), QString(), key, value);
    return value;
}

void TKTMultiLangLan::SortData()
{
    ApplyData();
    FIniData.OrderSections({QStringLiteral("Info"), QStringLiteral("BasicRes"), QStringLiteral("SkinRes"),
                            QStringLiteral("LibRes"), QStringLiteral("AppRes")});
    // "Info" keeps its entries in the order they were written, while the other sections are
    // sorted.
    for (const QString& section : FIniData.SectionNames())
        if (section.compare(QLatin1String("Info"), Qt::CaseInsensitive) != 0)
            FIniData.SortSectionEntries(section);
    UpdateData();
}
