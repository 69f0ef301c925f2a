#include "AshTpl.h"

#include "PcreRegex.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace {

// The markers are ASCII, so the expression runs byte-wise over the UTF-8
// text: in UTF mode a caseless [a-z] would also accept the Kelvin sign and
// the long s, which are not the ASCII letters a name may hold.
const QString kMarkerPattern = QStringLiteral(
    "\\{([a-z]+[a-z0-9_]*)\\}|<!-- begin block ([A-Za-z0-9_]+) -->|<!-- end block ([A-Za-z0-9_]+) -->");

// Deeper nesting than any page needs is read as plain structure-less text,
// so a broken template cannot exhaust the stack while rendering.
constexpr int kMaxParseDepth = 64;

QString DecodeTemplateFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    // Without a byte-order mark the text is in the system code page, UTF-8 here.
    return QString::fromUtf8(bytes);
}

} // namespace

struct TAshTpl::TNode
{
    enum TKind
    {
        KText,
        KVariable,
        KBlock,
    };
    TKind Kind = KText;
    QString Text; // plain text, variable name or block name
    std::vector<TNode> Children;
};

TAshTpl::TAshTpl() = default;

bool TAshTpl::LoadTpl(const QString& aFileName)
{
    QString text;
    if (!ReadTplFile(aFileName, text)) {
        m_sTplString.clear();
        return false;
    }
    SetTplText(text);
    return true;
}

bool TAshTpl::ReadTplFile(const QString& aFileName, QString& text)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = DecodeTemplateFile(file.readAll());
    return true;
}

void TAshTpl::SetTplText(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    m_sTplString = text.split(lineBreak);
    // A final line break ends the last line; it does not open another one.
    if (!m_sTplString.isEmpty() && m_sTplString.constLast().isEmpty())
        m_sTplString.removeLast();
}

void TAshTpl::Append(const QString& entry)
{
    m_oVariables.append(entry);
    const qsizetype index = m_oVariables.size() - 1;
    // The keys view the stored entry, whose characters stay where they are
    // while the list grows.
    const QString& stored = m_oVariables.constLast();
    const qsizetype eq = stored.indexOf(QLatin1Char('='));
    const QStringView name = eq < 0 ? QStringView(stored) : QStringView(stored).left(eq);

    const qsizetype amp = name.indexOf(QLatin1Char('&'));
    if (amp >= 0 && name.indexOf(QLatin1Char('&'), amp + 1) >= 0)
        return;
    const TNameKey scopeKey{amp < 0 ? name : name.left(amp)};
    auto it = m_scopeIndex.constFind(scopeKey);
    if (it == m_scopeIndex.constEnd()) {
        it = m_scopeIndex.insert(scopeKey, qsizetype(m_scopes.size()));
        m_scopes.emplace_back();
    }
    TScope& scope = m_scopes[size_t(*it)];
    if (amp < 0)
        scope.Marker = true;
    else
        scope.Vars.emplace_back(name.mid(amp + 1), index);
}

const TAshTpl::TScope* TAshTpl::FindScope(QStringView path) const
{
    const auto it = m_scopeIndex.constFind(TNameKey{path});
    return it == m_scopeIndex.constEnd() ? nullptr : &m_scopes[size_t(*it)];
}

void TAshTpl::SetVar(const QString& inToken, const QString& inValue)
{
    QString value = inValue;
    value.replace(QLatin1String("\\'"), QLatin1String("'"));
    Append(m_sCurBlock + QLatin1Char('&') + inToken + QLatin1Char('=') + value);
}

void TAshTpl::BeginBlock(const QString& inBlockToken)
{
    ++m_aBlockLevel;
    const int level = m_aBlockLevel;
    const QString base = m_sCurBlock + QLatin1Char('@') + inBlockToken;
    int index = 0;
    // Only levels 1 to 10 have a counter; deeper blocks always count from 0.
    if (level >= 1 && level < int(m_aBlockIndex.size())) {
        if (m_sLastBlockName.left(base.size()) == base)
            ++m_aBlockIndex[size_t(level)];
        else
            m_aBlockIndex[size_t(level)] = 0;
        index = m_aBlockIndex[size_t(level)];
    }
    m_sLastBlockName = base;
    m_sCurBlock = base + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    Append(m_sCurBlock + QLatin1Char('='));
}

void TAshTpl::EndBlock(const QString& aBlock)
{
    Q_UNUSED(aBlock);
    const int at = InStrRev(m_sCurBlock, QStringLiteral("@"));
    m_sCurBlock = at < 0 ? QString() : m_sCurBlock.left(at);
    if (m_aBlockLevel > 0)
        --m_aBlockLevel;
}

QStringView TAshTpl::Lookup(const QString& path, const QString& token, QString& key) const
{
    // The index of whole entry names serves arbitrary look-ups only, so it is
    // built when the first one comes rather than for every page.
    for (qsizetype i = m_indexed; i < m_oVariables.size(); ++i) {
        const QString& entry = m_oVariables.at(i);
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const TNameKey name{eq < 0 ? QStringView(entry) : QStringView(entry).left(eq)};
        if (!m_index.contains(name))
            m_index.insert(name, i);
    }
    m_indexed = m_oVariables.size();
    qsizetype pathLength = path.size();
    for (;;) {
        key.resize(0);
        key.append(QStringView(path).left(pathLength)).append(QLatin1Char('&')).append(token);
        const auto it = m_index.constFind(TNameKey{key});
        if (it != m_index.constEnd()) {
            const QString& entry = m_oVariables.at(*it);
            return QStringView(entry).mid(entry.indexOf(QLatin1Char('=')) + 1);
        }
        if (pathLength == 0)
            return {};
        const qsizetype at = QStringView(path).left(pathLength).lastIndexOf(QLatin1Char('@'));
        pathLength = at < 0 ? 0 : at;
    }
}

QString TAshTpl::GetVar(const QString& inCurBlock, const QString& inToken) const
{
    QString key;
    return Lookup(inCurBlock, inToken, key).toString();
}

int TAshTpl::InStrRev(const QString& OrgStr, const QString& FindStr)
{
    if (FindStr.isEmpty())
        return -1;
    return int(OrgStr.lastIndexOf(FindStr));
}

void TAshTpl::MakeHtml()
{
    m_sHTML.clear();
    QString text;
    for (const QString& line : std::as_const(m_sTplString))
        text += line + QLatin1String("\r\n");

    // One pass finds every marker; the tree it builds is then walked once per
    // iteration, so the work grows with the output and not with its square.
    const QByteArray utf8 = text.toUtf8();
    const TPcreRegex markers(kMarkerPattern, TPcreRegex::KCaseless);
    TNode root;
    root.Kind = TNode::KBlock;
    std::vector<TNode*> open{&root};
    int ignoredDepth = 0;
    qsizetype copied = 0;
    auto addText = [&](qsizetype end) {
        if (end > copied) {
            TNode node;
            node.Text = QString::fromUtf8(utf8.constData() + copied, end - copied);
            open.back()->Children.push_back(std::move(node));
        }
    };
    markers.ForEachMatch(utf8, [&](TPcreRegex::TSpan whole, const TPcreRegex::TSpan* g, int) {
        addText(whole.Start);
        copied = whole.End;
        auto group = [&](int i) {
            return QString::fromUtf8(utf8.constData() + g[i].Start, g[i].End - g[i].Start);
        };
        if (g[0].Start >= 0) {
            TNode node;
            node.Kind = TNode::KVariable;
            node.Text = group(0);
            open.back()->Children.push_back(std::move(node));
        } else if (g[1].Start >= 0) {
            if (ignoredDepth > 0 || int(open.size()) > kMaxParseDepth) {
                ++ignoredDepth;
                return;
            }
            TNode node;
            node.Kind = TNode::KBlock;
            node.Text = group(1);
            open.back()->Children.push_back(std::move(node));
            open.push_back(&open.back()->Children.back());
        } else if (ignoredDepth > 0) {
            --ignoredDepth;
        } else if (open.size() > 1) {
            // Whatever name it carries, an end marker closes the innermost block.
            open.pop_back();
        }
    });
    addText(utf8.size());

    // The page is walked twice, first to measure and then to write, so that
    // a large page is written once into a text of its final size instead of
    // being moved again and again as it grows. The first walk notes the
    // scope of every iteration, which the second walk takes in turn.
    TWalk walk;
    walk.Chain.push_back(FindScope(QStringView()));
    Render(root, QString(), walk);
    m_sHTML.reserve(walk.Size);
    walk.Out = &m_sHTML;
    Render(root, QString(), walk);
}

void TAshTpl::Render(const TNode& block, const QString& path, TWalk& walk) const
{
    for (const TNode& node : block.Children) {
        switch (node.Kind) {
        case TNode::KText:
            walk.Write(node.Text);
            break;
        case TNode::KVariable: {
            // This scope first, then each enclosing one; the first
            // declaration of a name in a scope wins.
            for (auto scope = walk.Chain.crbegin(); scope != walk.Chain.crend(); ++scope) {
                if (*scope == nullptr)
                    continue;
                const auto var =
                    std::find_if((*scope)->Vars.cbegin(), (*scope)->Vars.cend(), [&](const auto& v) {
                        return v.first.size() == node.Text.size() &&
                               v.first.compare(node.Text, Qt::CaseInsensitive) == 0;
                    });
                if (var != (*scope)->Vars.cend()) {
                    const QString& entry = m_oVariables.at(var->second);
                    walk.Write(QStringView(entry).mid(entry.indexOf(QLatin1Char('=')) + 1));
                    break;
                }
            }
            break;
        }
        case TNode::KBlock: {
            const bool measuring = walk.Out == nullptr;
            const QString base =
                measuring ? path + QLatin1Char('@') + node.Text + QLatin1Char('[') : QString();
            for (int n = 0;; ++n) {
                const TScope* scope = nullptr;
                QString iteration;
                if (measuring) {
                    iteration = base + QString::number(n) + QLatin1Char(']');
                    scope = FindScope(iteration);
                    if (scope != nullptr && !scope->Marker)
                        scope = nullptr;
                    walk.Iterations.push_back(scope);
                } else {
                    scope = walk.Iterations[walk.NextIteration++];
                }
                if (scope == nullptr)
                    break;
                walk.Chain.push_back(scope);
                Render(node, iteration, walk);
                walk.Chain.pop_back();
            }
            break;
        }
        }
    }
}
