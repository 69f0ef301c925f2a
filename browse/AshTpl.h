// TAshTpl: the page template engine. A caller loads one template, declares
// values and block iterations, expands once and reads m_sHTML. Values expand
// exactly as given; escaping is the caller's business.
#pragma once

#include "NameKey.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class TAshTpl
{
public:
    TAshTpl();

    // False when the file cannot be read; the template is then left empty.
    bool LoadTpl(const QString& aFileName);
    // A template file's text as LoadTpl reads it (its byte-order mark
    // decides the encoding); false when it cannot be read.
    static bool ReadTplFile(const QString& aFileName, QString& text);
    // Replaces the template with the given text (lines split as a file's).
    void SetTplText(const QString& text);

    void SetVar(const QString& inToken, const QString& inValue);
    void BeginBlock(const QString& inBlockToken);
    void EndBlock(const QString& aBlock);
    void MakeHtml();

    QString GetVar(const QString& inCurBlock, const QString& inToken) const;
    static int InStrRev(const QString& OrgStr, const QString& FindStr);

    const QStringList& Variables() const { return m_oVariables; }

    QString m_sHTML;

private:
    struct TNode;
    // What was declared under one scope path: whether its iteration marker
    // exists, and its variables in declaration order.
    struct TScope
    {
        bool Marker = false;
        std::vector<std::pair<QStringView, qsizetype>> Vars; // name, entry index
    };
    void Append(const QString& entry);
    QStringView Lookup(const QString& path, const QString& token, QString& key) const;
    const TScope* FindScope(QStringView path) const;
    // The state of one walk over the template: the scopes in view, the
    // iterations met, and either the size so far or the text being written.
    struct TWalk
    {
        std::vector<const TScope*> Chain;
        std::vector<const TScope*> Iterations; // null ends a block
        size_t NextIteration = 0;
        qsizetype Size = 0;
        QString* Out = nullptr;
        void Write(QStringView piece)
        {
            if (Out != nullptr)
                Out->append(piece);
            else
                Size += piece.size();
        }
    };
    // path is only needed, and only built, while measuring.
    void Render(const TNode& block, const QString& path, TWalk& walk) const;

    QStringList m_oVariables;
    QStringList m_sTplString;
    QString m_sCurBlock;
    int32_t m_aBlockLevel = 0;
    QString m_sLastBlockName;
    std::array<int32_t, 11> m_aBlockIndex{};

    // Entry name (viewing the entry itself) -> index of its first entry in
    // m_oVariables, so that every look-up costs the same however many values
    // a page declares.
    mutable QHash<TNameKey, qsizetype> m_index;
    mutable qsizetype m_indexed = 0; // entries already in m_index
    // The same entries grouped by scope path, for expansion: a page's values
    // are then read scope by scope, close together, instead of one hash
    // probe per marker. Only names with a single "&" can be reached from a
    // template, whose paths and names never hold one.
    QHash<TNameKey, qsizetype> m_scopeIndex;
    std::vector<TScope> m_scopes;
};
