/*
 * Translates a form's texts from the language data and collects them back into it, through Qt's
 * writable string properties plus list rows, tab captions and column titles. Loaded stores the
 * design texts in the default set if that set has no entries for the form's class, registers the
 * translator as a client and then applies the data. ApplyData and UpdateData both visit the form
 * first and then the components that belong to it, one writing texts and the other reading them.
 * Lookups go through the shared TKTMultiLangData, held by a QPointer, so most calls do nothing or
 * give a fallback once it is gone.
 */
#include "KTMultiLang.h"

#include "KTStrings.h"

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace {

// Decoded values carry "\r\n" for each stored "<BR>", so a value is passed through here before it
// reaches a widget.
QString Plain(QString text)
{
    // Widgets break lines at "\n"; a carriage return would show as a stray glyph.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The pair "\r\n" is tried first and counts as one break. Empty rows are kept, so "A\r\n\r\nC"
// gives three rows and C stays at index 2; an empty text gives one empty row.
QStringList Lines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineBreak);
}

// The string-list and collection-like texts that are not plain properties:
// combo box and list rows, tab captions, column titles.
struct ItemTexts
{
    QString property;
    std::function<QStringList()> read;
    std::function<void(const QStringList&)> write;
};

// The fixed entries of a list are translated row by row: a translation never
// adds or removes rows, so the rows keep their meaning and rows added at run
// time stay. What a person types into an editable box is content, not a caption.
QList<ItemTexts> ItemTextsOf(QObject* component)
{
    QList<ItemTexts> list;
    if (auto* combo = qobject_cast<QComboBox*>(component); combo && !combo->isEditable()) {
        list.append({QStringLiteral("items"),
                     [combo] {
                         QStringList items;
                         for (int i = 0; i < combo->count(); ++i)
                             items.append(combo->itemText(i));
                         return items;
                     },
                     [combo](const QStringList& items) {
                         // Stops at the shorter of the two: with three texts for five rows, rows 3
                         // and 4 keep what they show. Only the text changes, so the selection and
                         // the data attached to a row stay.
                         for (int i = 0; i < items.size() && i < combo->count(); ++i)
                             combo->setItemText(i, items.at(i));
                     }});
    } else if (auto* listWidget = qobject_cast<QListWidget*>(component)) {
        list.append({QStringLiteral("items"),
                     [listWidget] {
                         QStringList items;
                         for (int i = 0; i < listWidget->count(); ++i)
                             items.append(listWidget->item(i)->text());
                         return items;
                     },
                     [listWidget](const QStringList& items) {
                         for (int i = 0; i < items.size() && i < listWidget->count(); ++i)
                             listWidget->item(i)->setText(items.at(i));
                     }});
    }
    return list;
}

struct CollectionItem
{
    QString key; // property[index].itemProperty
    std::function<QString()> read;
    std::function<void(const QString&)> write;
};

// Keys carry the index of the tab or column, so the second tab of a widget named "pages" is stored
// as "pages.tabs[1].text". Moving a tab therefore changes which entry it gets.
QList<CollectionItem> CollectionItemsOf(QObject* component)
{
    QList<CollectionItem> items;
    if (auto* tabs = qobject_cast<QTabWidget*>(component)) {
        for (int i = 0; i < tabs->count(); ++i) {
            items.append({QStringLiteral("tabs[%1].text").arg(i), [tabs, i] { return tabs->tabText(i); },
                          [tabs, i](const QString& v) { tabs->setTabText(i, v); }});
            items.append({QStringLiteral("tabs[%1].toolTip").arg(i),
                          [tabs, i] { return tabs->tabToolTip(i); },
                          [tabs, i](const QString& v) { tabs->setTabToolTip(i, v); }});
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(component)) {
        QTreeWidgetItem* header = tree->headerItem();
        for (int i = 0; header && i < tree->columnCount(); ++i)
            items.append({QStringLiteral("columns[%1].text").arg(i), [header, i] { return header->text(i); },
                          [header, i](const QString& v) { header->setText(i, v); }});
    }
    return items;
}

bool IsLanguageComponent(const QObject* object)
{
    return qobject_cast<const TKTMultiLang*>(object) || qobject_cast<const TKTMultiLangData*>(object);
}

// A form marks the texts that it fills at run time (a status line, a list of
// searches) in the dynamic property "ktContent", a comma-separated list of
// property names; they are neither remembered as design texts nor written back.
const char* const kContentProperty = "ktContent";

// Names are compared without regard to case or surrounding spaces, so "text, Items" marks both
// "text" and "items". A component without the dynamic property gives an invalid variant and has no
// content texts.
bool IsContent(const QObject* component, const QString& property)
{
    const QVariant content = component->property(kContentProperty);
    if (!content.isValid())
        return false;
    const QStringList names = content.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name.trimmed().compare(property, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The form a component belongs to for translation: the nearest ancestor that
// carries a translator of its own.
const QObject* OwningForm(const QObject* component)
{
    for (const QObject* parent = component->parent(); parent; parent = parent->parent())
        for (const QObject* child : parent->children())
            if (qobject_cast<const TKTMultiLang*>(child))
                return parent;
    return nullptr;
}

} // namespace

// Being a direct child of the form is what lets OwningForm recognise the form. The form must not
// be null, since SectionName and Components use it unchecked.
TKTMultiLang::TKTMultiLang(QObject* form) : QObject(form), FForm(form)
{
    setObjectName(QStringLiteral("KTMultiLang"));
}

// The data keeps bare client pointers, so the translator must take itself off the list before it
// dies. If the data was destroyed first, the QPointer is null and there is nothing to do.
TKTMultiLang::~TKTMultiLang()
{
    if (FLanguageData)
        FLanguageData->RemoveClient(this);
}

// Leaves the old data before joining the new, so the translator is never a client of both. It does
// not translate anything; that waits for Loaded or the next ApplyData.
void TKTMultiLang::SetLanguageData(TKTMultiLangData* data)
{
    if (FLanguageData == data)
        return;
    if (FLanguageData)
        FLanguageData->RemoveClient(this);
    FLanguageData = data;
    if (FLanguageData)
        FLanguageData->AddClient(this);
}

void TKTMultiLang::Loaded()
{
    if (!FLanguageData)
        return;
    // The design texts must be read before the first ApplyData, or translated texts would be
    // remembered as the built-in ones. Sections go by class name, so a second form of the same
    // class finds the section filled and skips this.
    if (!FLanguageData->DefaultHasSection(SectionName())) {
        CollectProp(FForm, true);
        for (QObject* component : Components())
            CollectProp(component, true);
    }
    // SetLanguageData has normally registered this client already; AddClient ignores the repeat.
    FLanguageData->AddClient(this);
    if (FLanguageData->AutoApply())
        ApplyData();
}

QString TKTMultiLang::SectionName() const
{
    return QString::fromLatin1(FForm->metaObject()->className());
}

// Searches the whole tree below the form. Unnamed objects are left out because they would have no
// key of their own, and names starting with "qt_" because Qt gives them to the inner parts of its
// widgets.
QList<QObject*> TKTMultiLang::Components() const
{
    QList<QObject*> components;
    const QList<QObject*> children = FForm->findChildren<QObject*>();
    for (QObject* child : children)
        if (!child->objectName().isEmpty() && !IsLanguageComponent(child) &&
            !child->objectName().startsWith(QLatin1String("qt_")) && OwningForm(child) == FForm)
            components.append(child);
    return components;
}

void TKTMultiLang::ApplyData()
{
    if (!FLanguageData)
        return;
    ApplyProp(FForm);
    for (QObject* component : Components())
        ApplyProp(component);
    // Sent last, so a slot that fills in run-time texts finds every caption already translated.
    emit ChangeLanguage();
}

void TKTMultiLang::ApplyProp(QObject* component)
{
    const QString section = SectionName();
    const QString name = component->objectName();
    const QMetaObject* meta = component->metaObject();
    QList<QMetaProperty> properties;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.metaType().id() == QMetaType::QString && p.isWritable() && qstrcmp(p.name(), "objectName") != 0)
            properties.append(p);
    }
    // Properties are written in name order, whatever order the classes declare them in, so "text"
    // comes before "toolTip".
    std::sort(properties.begin(), properties.end(), [](const QMetaProperty& a, const QMetaProperty& b) {
        return qstricmp(a.name(), b.name()) < 0;
    });
    QString value;
    // A property without an entry in either set is left as it is. GetProp changes value only when
    // it succeeds, so the shared variable never carries one property's text over to the next.
    for (const QMetaProperty& p : properties)
        if (!IsContent(component, QString::fromLatin1(p.name())) &&
            GetProp(section, name, QString::fromLatin1(p.name()), value))
            p.write(component, Plain(value));
    for (const ItemTexts& items : ItemTextsOf(component))
        if (!IsContent(component, items.property) && GetProp(section, name, items.property, value))
            items.write(Lines(value));
    for (const CollectionItem& item : CollectionItemsOf(component))
        if (GetProp(section, name, item.key, value))
            item.write(Plain(value));
}

// A pattern must equal one of six forms. For the text of a QLabel named "title" these are
// "QLabel:", "QLabel:.text", ":QString", "title.", "title..text" and ".text". The class is the
// object's own, so a pattern for QLineEdit does not cover a subclass with its own meta-object.
// Only collecting asks this; ApplyProp writes any entry the data holds.
bool TKTMultiLang::Excluded(const QObject* component, const QString& property, const QString& type) const
{
    const QString className = QString::fromLatin1(component->metaObject()->className());
    const QString name = component->objectName();
    const QStringList candidates{className + QLatin1Char(':'),
                                 className + QLatin1String(":.") + property,
                                 QLatin1Char(':') + type,
                                 name + QLatin1Char('.'),
                                 name + QLatin1String("..") + property,
                                 QLatin1Char('.') + property};
    for (const QString& pattern : FLanguageData->ExcludeProps)
        for (const QString& candidate : candidates)
            if (pattern.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// Needs the language data to be set, which Loaded and UpdateData check first. The flag picks the
// target: the default set for design texts, the current set when a language file is being made.
void TKTMultiLang::CollectProp(QObject* component, bool intoDefault)
{
    const QString section = SectionName();
    const QString name = component->objectName();
    auto store = [&](const QString& property, const QString& value) {
        if (intoDefault)
            FLanguageData->SetDefaultProp(section, name, property, value);
        else
            FLanguageData->SetProp(section, name, property, value);
    };
    // A tool button with a default action takes its text from that action, so the text is
    // collected with the action instead.
    if (FLanguageData->ExcludeWithAction) {
        if (auto* button = qobject_cast<QToolButton*>(component); button && button->defaultAction())
            return;
    }
    // Skips components with names such as "label12". The test for an empty name must come first,
    // because back() may not be called on an empty string.
    if (FLanguageData->ExcludeNumberEndProps && !name.isEmpty() && name.back().isDigit())
        return;
    const QMetaObject* meta = component->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.metaType().id() != QMetaType::QString || !p.isReadable() || !p.isWritable())
            continue;
        const QString property = QString::fromLatin1(p.name());
        if (property == QLatin1String("objectName") || IsContent(component, property) ||
            Excluded(component, property, QString::fromLatin1(p.typeName())))
            continue;
        const QString value = p.read(component).toString();
        if (FLanguageData->ExcludeEmptyProp && (value.isEmpty() || value == QLatin1String("-")))
            continue;
        store(property, value);
    }
    for (const ItemTexts& items : ItemTextsOf(component)) {
        const QStringList lines = items.read();
        // An empty list has no design entries; remembering it would write back one empty row.
        if (lines.isEmpty() || IsContent(component, items.property) ||
            Excluded(component, items.property, QStringLiteral("QStringList")))
            continue;
        // EncodeValue turns each break into "<BR>", so rows "One" and "Two" are stored as
        // "One<BR>Two" and Lines splits them again on the way back.
        store(items.property, lines.join(QLatin1String("\r\n")));
    }
    for (const CollectionItem& item : CollectionItemsOf(component)) {
        const QString value = item.read();
        if (FLanguageData->ExcludeEmptyProp && value.isEmpty())
            continue;
        store(item.key, value);
    }
}

// Overwrites the entries in the current set with what the form shows now; the default set stays as
// it was.
void TKTMultiLang::UpdateData()
{
    if (!FLanguageData)
        return;
    CollectProp(FForm, false);
    for (QObject* component : Components())
        CollectProp(component, false);
}

void TKTMultiLang::ClearData()
{
    if (FLanguageData)
        FLanguageData->ClearForm(SectionName());
}

bool TKTMultiLang::GetProp(const QString& strForm, const QString& strComp, const QString& strProp,
                           QString& strValue)
{
    return FLanguageData && FLanguageData->GetProp(strForm, strComp, strProp, strValue);
}

// Falls back to the name itself, so a caller has something to show when the entry or the data is
// absent.
QString TKTMultiLang::GetResString(const QString& strName)
{
    QString value;
    return GetProp(QStringLiteral("ResString"), QString(), strName, value) ? value : strName;
}

void TKTMultiLang::GetSectionStrings(const QString& strSection, TNameValueList& sl)
{
    if (FLanguageData)
        FLanguageData->GetSectionStrings(strSection, sl);
}

// Stays empty when neither set names its language.
QString TKTMultiLang::Language()
{
    QString value;
    GetProp(QStringLiteral("Info"), QString(), QStringLiteral("Language"), value);
    return value;
}
