/*
 * Holds the current language and the built-in texts as two sets and answers lookups from the first
 * that has the key. The application name is cached in FAppName and put in place of "{AppName}" in
 * each value looked up, so operations that may change the name read it again. Loading a current
 * language file also calls the registered clients, which then fetch their texts through GetProp.
 * Clients are not owned and must unregister before they are destroyed.
 */
#include "KTMultiLangData.h"

#include "KTStrings.h"

namespace {
const QString kAppRes = QStringLiteral("AppRes");
const QString kAppName = QStringLiteral("AppName");
} // namespace

// Starts with a copy of the default patterns, so changing ExcludeProps affects this object alone.
TKTMultiLangData::TKTMultiLangData(QObject* parent) : QObject(parent), ExcludeProps(DefaultExcludeProps()) {}

TKTMultiLangData::~TKTMultiLangData() = default;

// Patterns follow the forms that TKTMultiLang::Excluded builds: "QWebEngineView:" leaves out the
// whole class, ".styleSheet" that property on every component, and "QLineEdit:.text" the property
// on that class alone.
const QStringList& TKTMultiLangData::DefaultExcludeProps()
{
    // Texts that are content or wiring rather than captions.
    static const QStringList props{QStringLiteral("QWebEngineView:"),
                                   QStringLiteral(".objectName"),
                                   QStringLiteral(".styleSheet"),
                                   QStringLiteral(".accessibleName"),
                                   QStringLiteral(".accessibleDescription"),
                                   QStringLiteral(".whatsThis"),
                                   QStringLiteral(".windowFilePath"),
                                   QStringLiteral(".windowIconText"),
                                   QStringLiteral(".windowRole"),
                                   QStringLiteral(".inputMask"),
                                   QStringLiteral(".currentText"),
                                   QStringLiteral(".displayText"),
                                   QStringLiteral(".selectedText"),
                                   QStringLiteral(".plainText"),
                                   QStringLiteral(".html"),
                                   QStringLiteral(".markdown"),
                                   QStringLiteral(".documentTitle"),
                                   QStringLiteral(".iconText"),
                                   QStringLiteral(".specialValueText"),
                                   QStringLiteral(".prefix"),
                                   QStringLiteral(".suffix"),
                                   QStringLiteral(".cleanText"),
                                   QStringLiteral(".displayFormat"),
                                   QStringLiteral(".shortcut"),
                                   QStringLiteral("QLineEdit:.text"),
                                   QStringLiteral("QSpinBox:.text"),
                                   QStringLiteral("QComboBox:.text"),
                                   QStringLiteral(".fileName")};
    return props;
}

bool TKTMultiLangData::GetProp(const QString& strForm, const QString& strComp, const QString& strProp,
                               QString& strValue)
{
    // Works on a local value so that strValue keeps its old content when neither set has the key.
    QString value;
    if (!FCurrent.GetProp(strForm, strComp, strProp, value) &&
        !FDefault.GetProp(strForm, strComp, strProp, value))
        return false;
    // The entry that defines the name is answered as written, because FAppName is itself read from
    // it. Any other text is filled in: with the name "Player", "About {AppName}" becomes "About
    // Player".
    const bool isAppName = strForm.compare(kAppRes, Qt::CaseInsensitive) == 0 && strComp.isEmpty() &&
                           strProp.compare(kAppName, Qt::CaseInsensitive) == 0;
    if (!isAppName)
        value.replace(QLatin1String("{AppName}"), FAppName, Qt::CaseInsensitive);
    strValue = value;
    return true;
}

void TKTMultiLangData::SetProp(const QString& strForm, const QString& strComp, const QString& strProp,
                               const QString& strValue)
{
    FCurrent.SetProp(strForm, strComp, strProp, strValue);
}

// The order gives the current language precedence: a name it has added is skipped when the default
// set follows. The values come straight from the sets, so "{AppName}" is not replaced in them.
void TKTMultiLangData::GetSectionStrings(const QString& strSection, TNameValueList& sl)
{
    FCurrent.GetSectionStrings(strSection, sl);
    FDefault.GetSectionStrings(strSection, sl);
}

void TKTMultiLangData::SetDefaultProp(const QString& strForm, const QString& strComp, const QString& strProp,
                                      const QString& strValue)
{
    FDefault.SetProp(strForm, strComp, strProp, strValue);
}

// A section without entries counts as missing, so Loaded then collects the form's design texts.
bool TKTMultiLangData::DefaultHasSection(const QString& strForm)
{
    TNameValueList entries;
    FDefault.GetSectionStrings(strForm, entries);
    return !entries.IsEmpty();
}

void TKTMultiLangData::ClearForm(const QString& strForm)
{
    FCurrent.ClearForm(strForm);
}

// Asks the current set, then the default one, then takes the fallback. An entry that is present
// but empty also leads to the fallback.
void TKTMultiLangData::ReadAppName()
{
    FAppName.clear();
    QString name;
    if (GetProp(kAppRes, QString(), kAppName, name))
        FAppName = name;
    // Without a name of their own the texts would say "{AppName}" as nothing.
    if (FAppName.isEmpty())
        FAppName = FFallbackAppName;
}

// Reading the name again puts the fallback to use at once, but a name given by the texts still
// wins.
void TKTMultiLangData::SetFallbackAppName(const QString& name)
{
    FFallbackAppName = name;
    ReadAppName();
}

QString TKTMultiLangData::AppName()
{
    ReadAppName();
    return FAppName;
}

// A file that cannot be opened leaves the current set empty and answers false. The clients are
// still called, so forms go back to the built-in texts.
bool TKTMultiLangData::LoadCurrentFromFile(const QString& fn)
{
    FAppName.clear();
    const bool ok = FCurrent.LoadFromFile(fn);
    // Must come before ApplyClients, or the forms would be filled with an outdated application
    // name.
    ReadAppName();
    ApplyClients();
    return ok;
}

// Clients are not called here, so open forms keep their texts until the next ApplyClients.
bool TKTMultiLangData::LoadDefaultFromFile(const QString& fn)
{
    FAppName.clear();
    const bool ok = FDefault.LoadFromFile(fn);
    ReadAppName();
    return ok;
}

void TKTMultiLangData::SetDefaultData(const QString& text)
{
    FAppName.clear();
    FDefault.LoadFromString(text);
    ReadAppName();
}

bool TKTMultiLangData::SaveCurrentToFile(const QString& fn)
{
    return FCurrent.SaveToFile(fn);
}

void TKTMultiLangData::ClearCurrentAll()
{
    FCurrent.ClearAll();
    ReadAppName();
}

// The application name need not be read again, because the "AppRes" section survives this call.
void TKTMultiLangData::ClearCurrentAllForm()
{
    FCurrent.ClearAllForm();
}

// Replaces the whole default set, including the design texts remembered there.
void TKTMultiLangData::CurrentToDefault()
{
    FCurrent.AssignTo(FDefault);
    ReadAppName();
}

void TKTMultiLangData::DefaultToCurrent()
{
    FDefault.AssignTo(FCurrent);
    ReadAppName();
}

// Refusing a repeat matters because a translator registers in both SetLanguageData and Loaded;
// listed twice, it would translate its form twice.
void TKTMultiLangData::AddClient(IKTLanguageClient* client)
{
    if (client && !FClients.contains(client))
        FClients.append(client);
}

void TKTMultiLangData::RemoveClient(IKTLanguageClient* client)
{
    FClients.removeAll(client);
}

void TKTMultiLangData::ApplyClients()
{
    // A client may unregister while translating (a form closing); walk a copy.
    const auto clients = FClients;
    // The copy still holds clients that left during the walk, and these may be destroyed already,
    // so each one is looked up in the live list before it is called.
    for (IKTLanguageClient* client : clients)
        if (FClients.contains(client))
            client->ApplyData();
}

void TKTMultiLangData::UpdateClients()
{
    const auto clients = FClients;
    for (IKTLanguageClient* client : clients)
        client->UpdateData();
}

// Removes just the sections of forms that are registered now; ClearCurrentAllForm also drops those
// of forms that are not open.
void TKTMultiLangData::ClearClients()
{
    const auto clients = FClients;
    for (IKTLanguageClient* client : clients)
        client->ClearData();
}

// Rewrites the current set's text from its parsed sections. Collecting texts from the forms is the
// work of UpdateClients.
void TKTMultiLangData::UpdateData()
{
    FCurrent.UpdateData();
}
