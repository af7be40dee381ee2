#include "device/json_keys.h"

#include <set>
#include <vector>

namespace device {

namespace {

// Deeper than any file of ours, and than Qt's parser takes.
constexpr std::size_t MAX_DEPTH = 1024;

struct Scope
{
    bool object = false;
    bool expectingKey = false;
    std::set<QString> keys;
};

// Reads the string that starts after the quote at `i`, escapes decoded, so that "a" and "\u0061"
// are one key. Leaves `i` on its closing quote; nullopt for a string that is not closed.
std::optional<QString> readString(const QByteArray &json, int &i)
{
    QString text;
    int run = i + 1; // the start of bytes not yet taken
    for (++i; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            text += QString::fromUtf8(json.constData() + run, i - run);
            return text;
        }
        if (c != '\\')
            continue;
        text += QString::fromUtf8(json.constData() + run, i - run);
        if (++i >= json.size())
            return std::nullopt;
        const char escaped = json.at(i);
        static const QByteArray FROM = "\"\\/bfnrt";
        static const QByteArray TO = "\"\\/\b\f\n\r\t";
        if (escaped == 'u' && i + 4 < json.size()) {
            bool ok = false;
            text += QChar(ushort(json.mid(i + 1, 4).toUShort(&ok, 16)));
            if (!ok)
                return std::nullopt;
            i += 4;
        } else if (FROM.contains(escaped)) {
            text += QLatin1Char(TO.at(FROM.indexOf(escaped)));
        } else {
            return std::nullopt;
        }
        run = i + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<DuplicateKey> firstDuplicateKey(const QByteArray &json)
{
    std::vector<Scope> scopes;
    int line = 1;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            if (scopes.size() >= MAX_DEPTH)
                return std::nullopt;
            scopes.push_back(Scope{c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            if (scopes.empty())
                return std::nullopt;
            scopes.pop_back();
        } else if (c == ',' && !scopes.empty()) {
            scopes.back().expectingKey = scopes.back().object;
        } else if (c == '"') {
            const std::optional<QString> text = readString(json, i);
            if (!text)
                return std::nullopt;
            if (scopes.empty() || !scopes.back().expectingKey)
                continue; // a value
            scopes.back().expectingKey = false;
            if (!scopes.back().keys.insert(*text).second)
                return DuplicateKey{*text, line};
        }
    }
    return std::nullopt;
}

} // namespace device
